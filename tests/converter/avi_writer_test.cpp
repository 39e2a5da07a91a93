/*
 * Checks byte by byte the AVI files that the writer produces for bitmap subtitle streams. Each
 * test calls avi_writer_create, avi_writer_add_subtitle_stream, avi_writer_write_chunk and
 * avi_writer_close in that order, then reads the file back with the fixture helpers. It compares
 * fields at fixed offsets: RIFF, the hdrl list with avih, strl (strh, strf, strn) and odml, a JUNK
 * filler up to a 2048-byte boundary, the movi list and idx1. Further tests cover the twelve-stream
 * limit, a full index, a file never closed, and targets that are refused or fail on write.
 */
#include "avi_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "converter_fixtures.h"

namespace ferlin::converter {
namespace {

using testing::read_file;
using testing::text_at;
using testing::u16_at;
using testing::u32_at;

// Builds the format of one DXSB stream, 720 pixels wide. The name is only borrowed: the pointer
// refers into the caller's string, which must still exist when the format is passed on.
SubtitleStreamFormat subtitle_format(const std::string& name, int height = 576) {
    SubtitleStreamFormat f;
    f.width = 720;
    f.height = height;
    f.handler = make_fourcc("divx");
    f.compression = make_fourcc("DXSB");
    f.name = reinterpret_cast<const std::uint8_t*>(name.data());
    f.name_length = int(name.size());
    return f;
}

// The bytes of the finished file, plus whatever the writer printed to its message stream.
struct Written {
    std::vector<std::uint8_t> bytes;
    std::string messages;
};

// Writes a file with one stream named `name` and the given payload sizes.
Written write_file(const testing::TempDir& dir, const std::string& name,
                   const std::vector<std::uint32_t>& sizes, int height = 576) {
    std::ostringstream messages;
    const std::string path = dir.file("out.avi");
    auto writer = avi_writer_create(path, messages);
    EXPECT_TRUE(writer);
    int index = -1;
    {
        // The strn bytes checked later show whether the writer kept its own copy of the name,
        // because this string no longer exists when the chunks go out.
        const std::string caller_name = name;  // released before the chunks are written
        EXPECT_EQ(avi_writer_add_subtitle_stream(*writer, subtitle_format(caller_name, height), index), 0);
    }
    EXPECT_EQ(index, 0);
    // Each payload is filled with its own byte value (1, 2, 3), so a test can tell the chunks
    // apart.
    std::uint8_t fill = 1;
    for (std::uint32_t size : sizes) {
        const std::vector<std::uint8_t> payload(size, fill++);
        EXPECT_EQ(avi_writer_write_chunk(*writer, index, 0, payload.data(), size), 0);
    }
    EXPECT_EQ(avi_writer_close(std::move(writer)), 0);
    return {read_file(path), messages.str()};
}

TEST(AviWriter, LaysOutAFinishedFileByteForByte) {
    testing::TempDir dir;
    const Written w = write_file(dir, "sub", {60, 61, 10});
    const auto& b = w.bytes;
    EXPECT_EQ(w.messages, "");

    // A chunk takes 8 bytes for id and size plus its data, rounded up to even: 60 + 8 = 68, then
    // 61 + 1 pad + 8 = 70, then 10 + 8 = 18. That gives movi_end = 2048 + 12 + 68 + 70 + 18 =
    // 2216. After it come the 8-byte idx1 header and 16 bytes per chunk.
    const std::size_t movi_end = 2048 + 12 + (8 + 60) + (8 + 62) + (8 + 10);
    ASSERT_EQ(b.size(), movi_end + 8 + 3 * 16);
    EXPECT_EQ(text_at(b, 0, 4), "RIFF");
    EXPECT_EQ(u32_at(b, 4), b.size() - 8);
    EXPECT_EQ(text_at(b, 8, 4), "AVI ");
    EXPECT_EQ(text_at(b, 12, 4), "LIST");
    // hdrl holds its own FourCC (4), avih (8 + 56), strl (8 + 128) and odml (8 + 256). That is 4 +
    // 64 + 136 + 264 = 468, which ends at 20 + 468 = 488.
    EXPECT_EQ(u32_at(b, 16), 468u);
    EXPECT_EQ(text_at(b, 20, 4), "hdrl");
    EXPECT_EQ(text_at(b, 24, 4), "avih");
    EXPECT_EQ(u32_at(b, 28), 56u);
    const std::uint32_t avih[14] = {0, 0, 0, 0x110, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(u32_at(b, 32 + 4 * std::size_t(i)), avih[i]) << "avih " << i;

    EXPECT_EQ(text_at(b, 88, 4), "LIST");
    // strl is 4 + strh (8 + 56) + strf (8 + 40) + strn (8 + 4) = 128.
    EXPECT_EQ(u32_at(b, 92), 128u);
    EXPECT_EQ(text_at(b, 96, 4), "strl");
    EXPECT_EQ(text_at(b, 100, 4), "strh");
    EXPECT_EQ(u32_at(b, 104), 56u);
    EXPECT_EQ(text_at(b, 108, 8), "vidsdivx");
    EXPECT_EQ(u32_at(b, 116), 1u);              // flags: disabled
    EXPECT_EQ(u32_at(b, 120), 0u);              // priority, language
    // The length of 3 is the number of chunks. The buffer size of 61 is the largest payload, with
    // its pad byte not counted.
    const std::uint32_t strh[] = {0, 0, 0, 0, 3, 61, 0, 0};  // initial, scale, rate, start, length, buffer, quality, sample
    for (int i = 0; i < 8; ++i) EXPECT_EQ(u32_at(b, 124 + 4 * std::size_t(i)), strh[i]) << "strh " << i;
    // The frame rectangle is built from the stream's width and height.
    EXPECT_EQ((std::array{u16_at(b, 156), u16_at(b, 158), u16_at(b, 160), u16_at(b, 162)}),
              (std::array<std::uint16_t, 4>{0, 0, 720, 576}));

    EXPECT_EQ(text_at(b, 164, 4), "strf");
    EXPECT_EQ(u32_at(b, 168), 40u);
    EXPECT_EQ(u32_at(b, 172), 40u);
    EXPECT_EQ(u32_at(b, 176), 720u);
    EXPECT_EQ(u32_at(b, 180), 576u);
    EXPECT_EQ(u16_at(b, 184), 1);
    EXPECT_EQ(u16_at(b, 186), 4);
    EXPECT_EQ(text_at(b, 188, 4), "DXSB");
    // The image size is width times height at the 4 bits per pixel given above: 720 × 576 / 2 =
    // 207360.
    EXPECT_EQ(u32_at(b, 192), 207360u);
    for (std::size_t o = 196; o < 212; o += 4) EXPECT_EQ(u32_at(b, o), 0u);

    EXPECT_EQ(text_at(b, 212, 4), "strn");
    EXPECT_EQ(u32_at(b, 216), 4u);
    EXPECT_EQ(text_at(b, 220, 4), std::string("sub\0", 4));

    EXPECT_EQ(text_at(b, 224, 4), "LIST");
    EXPECT_EQ(u32_at(b, 228), 256u);
    EXPECT_EQ(text_at(b, 232, 4), "odml");
    EXPECT_EQ(text_at(b, 236, 4), "dmlh");
    EXPECT_EQ(u32_at(b, 240), 244u);
    // dmlh's 244 bytes bring the odml list to its 256 bytes, and all of them stay zero.
    for (std::size_t o = 244; o < 488; ++o) ASSERT_EQ(b[o], 0) << o;

    EXPECT_EQ(text_at(b, 488, 4), "JUNK");
    EXPECT_EQ(u32_at(b, 492), 1552u);
    // The filler runs from 496 up to the boundary at 2048 and repeats the five bytes of "DivX ".
    for (std::size_t i = 0; i < 1552; ++i) ASSERT_EQ(b[496 + i], std::uint8_t("DivX "[i % 5])) << i;

    EXPECT_EQ(text_at(b, 2048, 4), "LIST");
    EXPECT_EQ(u32_at(b, 2052), movi_end - 2056);  // reaches exactly to idx1
    EXPECT_EQ(text_at(b, 2056, 4), "movi");
    // Chunks: 60 bytes, 61 bytes and a zero pad byte, 10 bytes.
    EXPECT_EQ(text_at(b, 2060, 4), "00sb");
    EXPECT_EQ(u32_at(b, 2064), 60u);
    EXPECT_EQ(b[2068], 1);
    EXPECT_EQ(text_at(b, 2128, 4), "00sb");
    EXPECT_EQ(u32_at(b, 2132), 61u);
    EXPECT_EQ(b[2136 + 60], 2);
    // The size field still says 61, while a zero byte keeps the next chunk on an even offset,
    // 2198.
    EXPECT_EQ(b[2136 + 61], 0);  // pad byte
    EXPECT_EQ(text_at(b, 2198, 4), "00sb");
    EXPECT_EQ(u32_at(b, 2202), 10u);

    EXPECT_EQ(text_at(b, movi_end, 4), "idx1");
    EXPECT_EQ(u32_at(b, movi_end + 4), 48u);
    // Counted from the movi FourCC at 2056: 2060 − 2056 = 4, 2128 − 2056 = 72, 2198 − 2056 = 142.
    const std::uint32_t offsets[] = {4, 72, 142};
    const std::uint32_t sizes[] = {60, 61, 10};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t e = movi_end + 8 + 16 * i;
        EXPECT_EQ(text_at(b, e, 4), "00sb");
        // The chunks were written with 0 as the third argument, so no entry carries a flag.
        EXPECT_EQ(u32_at(b, e + 4), 0u) << "flags";
        EXPECT_EQ(u32_at(b, e + 8), offsets[i]);
        EXPECT_EQ(u32_at(b, e + 12), sizes[i]);
        // The offset points at the chunk's id, counted from the movi FourCC.
        EXPECT_EQ(text_at(b, 2056 + offsets[i], 4), "00sb");
    }
}

TEST(AviWriter, JunkReachesTheNextBoundaryEvenWhenThatIsAFull2048Bytes) {
    testing::TempDir dir;
    // A stream name of 1556 bytes puts the JUNK id at 2040: S = 2048, 2048 filler bytes.
    const Written w = write_file(dir, std::string(1556, 'n'), {2});
    // With a 1556-byte name, every later offset moves by 1552 compared with the 4-byte strn of
    // "sub". JUNK then starts at 2040 and its data at 2048, which is already a boundary. The
    // writer still fills a whole 2048 bytes, which puts movi at 4096.
    const std::size_t junk = 488 + 1552;
    ASSERT_EQ(text_at(w.bytes, junk, 4), "JUNK");
    EXPECT_EQ(u32_at(w.bytes, junk + 4), 2048u);
    EXPECT_EQ(text_at(w.bytes, 4096, 4), "LIST");
    EXPECT_EQ(text_at(w.bytes, 4104, 4), "movi");
}

TEST(AviWriter, NameChunkSizes) {
    struct Case {
        std::string name;
        std::uint32_t size;
        std::string stored;
    };
    // The stored name is zero-padded to an even length: 3 bytes become 4, 4 stay 4, and an empty
    // name gives an empty strn. strl grows from its base of 124 by the same amount.
    for (const Case& c : {Case{"sub", 4, std::string("sub\0", 4)}, Case{"subs", 4, "subs"}, Case{"", 0, ""}}) {
        testing::TempDir dir;
        const Written w = write_file(dir, c.name, {4});
        ASSERT_EQ(text_at(w.bytes, 212, 4), "strn");
        EXPECT_EQ(u32_at(w.bytes, 216), c.size) << c.name;
        EXPECT_EQ(text_at(w.bytes, 220, c.size), c.stored) << c.name;
        EXPECT_EQ(u32_at(w.bytes, 92), 124 + c.size) << "strl size for " << c.name;
    }
}

TEST(AviWriter, NtscStreamFormat) {
    testing::TempDir dir;
    const Written w = write_file(dir, "sub", {4}, 480);
    // At 480 lines, the rectangle, the height and the image size follow: 720 × 480 / 2 = 172800.
    EXPECT_EQ(u16_at(w.bytes, 162), 480);
    EXPECT_EQ(u32_at(w.bytes, 180), 480u);
    EXPECT_EQ(u32_at(w.bytes, 192), 172800u);
}

TEST(AviWriter, TwelveStreamsAtMost) {
    testing::TempDir dir;
    std::ostringstream messages;
    auto writer = avi_writer_create(dir.file("x.avi"), messages);
    ASSERT_TRUE(writer);
    int index = -1;
    // Stream indices are handed out in order, starting from 0.
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(avi_writer_add_subtitle_stream(*writer, subtitle_format("sub"), index), 0);
        EXPECT_EQ(index, i);
    }
    EXPECT_EQ(stream_chunk_id(11, StreamKind::BitmapSubtitle), make_fourcc("11sb"));
    // A thirteenth stream is refused with 1 and the index set to -1, and a further attempt is
    // refused as well.
    EXPECT_EQ(avi_writer_add_subtitle_stream(*writer, subtitle_format("sub"), index), 1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(avi_writer_add_subtitle_stream(*writer, subtitle_format("sub"), index), 1);
    const std::uint8_t payload[2] = {1, 2};
    // A nonzero third argument marks a key frame, which shows below as the idx1 flag 0x10.
    EXPECT_EQ(avi_writer_write_chunk(*writer, 11, 1, payload, 2), 0);
    EXPECT_EQ(avi_writer_write_chunk(*writer, 12, 0, payload, 2), 1);  // no such stream
    EXPECT_EQ(avi_writer_close(std::move(writer)), 0);
    const auto b = read_file(dir.file("x.avi"));
    // idx1 holds one entry for "11sb" with the key frame flag.
    const std::size_t idx1 = b.size() - 24;
    EXPECT_EQ(text_at(b, idx1, 4), "idx1");
    EXPECT_EQ(text_at(b, idx1 + 8, 4), "11sb");
    EXPECT_EQ(u32_at(b, idx1 + 12), 0x10u);
    // Offset 24 + 8 is where avih's data starts, and six words further on is the stream count.
    EXPECT_EQ(u32_at(b, 24 + 8 + 6 * 4), 12u);  // avih streams
}

TEST(AviWriter, WithoutChunksTheFileStaysEmptyAndAnOldFileIsReplaced) {
    testing::TempDir dir;
    const std::string path = dir.file("x.avi");
    testing::write_file(path, std::string(5000, 'o'));
    std::ostringstream messages;
    auto writer = avi_writer_create(path, messages);
    ASSERT_TRUE(writer);
    int index = -1;
    ASSERT_EQ(avi_writer_add_subtitle_stream(*writer, subtitle_format("sub"), index), 0);
    // Opening has truncated the old 5000 bytes, and adding a stream writes nothing yet.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(avi_writer_close(std::move(writer)), 0);
    // Closing writes no headers when no chunk was ever written.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(AviWriter, ReplacesALinkInsteadOfWritingThroughIt) {
    testing::TempDir dir;
    const std::string target = dir.file("precious");
    testing::write_file(target, std::string("keep me"));
    // x.avi is a link to another file. The writer must put a new file in its place and leave the
    // target's text as it was.
    std::filesystem::create_symlink(target, dir.file("x.avi"));
    std::ostringstream messages;
    auto writer = avi_writer_create(dir.file("x.avi"), messages);
    ASSERT_TRUE(writer);
    EXPECT_EQ(avi_writer_close(std::move(writer)), 0);
    EXPECT_EQ(testing::read_text(target), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("x.avi")));
}

TEST(AviWriter, NeverDeletesAFolderOrADevice) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.file("empty"));
    std::ostringstream messages;
    // A folder is refused with the usual open message, and it is neither removed nor replaced.
    EXPECT_FALSE(avi_writer_create(dir.file("empty"), messages));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("empty")));
    EXPECT_EQ(messages.str(), "Failed to open file: " + dir.file("empty") + "\n");
    // /dev/null is refused too and remains a character device; this part runs only where that
    // device exists.
    if (std::filesystem::exists("/dev/null")) {
        EXPECT_FALSE(avi_writer_create("/dev/null", messages));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    }
}

TEST(AviWriter, CannotCreateTheFile) {
    testing::TempDir dir;
    std::ostringstream messages;
    const std::string path = dir.file("no/such/folder/x.avi");
    EXPECT_FALSE(avi_writer_create(path, messages));
    EXPECT_EQ(messages.str(), "Failed to open file: " + path + "\n");
}

TEST(AviWriter, AnUnclosedFileKeepsItsPlaceholders) {
    testing::TempDir dir;
    std::ostringstream messages;
    {
        auto writer = avi_writer_create(dir.file("x.avi"), messages);
        int index = -1;
        ASSERT_EQ(avi_writer_add_subtitle_stream(*writer, subtitle_format("sub"), index), 0);
        const std::vector<std::uint8_t> payload(30, 7);
        ASSERT_EQ(avi_writer_write_chunk(*writer, index, 0, payload.data(), 30), 0);
        // The writer goes away without avi_writer_close, as when a run stops early.
    }
    const auto b = read_file(dir.file("x.avi"));
    // On disk are the 2060 bytes up to the first chunk, one 8-byte chunk header and 30 bytes of
    // data, with no idx1.
    ASSERT_EQ(b.size(), 2060u + 8 + 30);
    // Sizes and counts are filled in only by close. Until then, RIFF and movi hold 0xFFFFFFFF, and
    // strh's length and buffer fields at 140 and 144 stay 0.
    EXPECT_EQ(u32_at(b, 4), 0xFFFFFFFFu);     // RIFF size
    EXPECT_EQ(u32_at(b, 2052), 0xFFFFFFFFu);  // movi size
    EXPECT_EQ(u32_at(b, 140), 0u);            // stream length
    EXPECT_EQ(u32_at(b, 144), 0u);            // suggested buffer size
}

TEST(AviWriter, AFullIndexLeavesLaterChunksOutOfIdx1) {
    testing::TempDir dir;
    std::ostringstream messages;
    auto writer = avi_writer_create(dir.file("x.avi"), messages);
    // Shrinks the index so that it is already full when the third chunk arrives.
    writer->index_capacity = 2;  // the real capacity is 1,872,000 entries
    int index = -1;
    ASSERT_EQ(avi_writer_add_subtitle_stream(*writer, subtitle_format("sub"), index), 0);
    const std::uint8_t payload[4] = {};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(avi_writer_write_chunk(*writer, index, 0, payload, 4), 0);
    ASSERT_EQ(avi_writer_close(std::move(writer)), 0);
    const auto b = read_file(dir.file("x.avi"));
    // Each 4-byte chunk takes 8 + 4 = 12 bytes inside movi.
    const std::size_t movi_end = 2060 + 3 * 12;
    EXPECT_EQ(text_at(b, movi_end, 4), "idx1");
    // Only two entries fit: 2 × 16 = 32.
    EXPECT_EQ(u32_at(b, movi_end + 4), 32u);
    EXPECT_EQ(b.size(), movi_end + 8 + 32);
    EXPECT_EQ(u32_at(b, 140), 3u);  // all three chunks count in the stream's length
    EXPECT_EQ(kAviIndexCapacity, 1872000u);
}

TEST(AviWriter, ReportsAWriteThatFails) {
    // /dev/full takes the file but fails every write: the close must not report success.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::ostringstream messages;
    // Built by hand, so that the file can be /dev/full opened through fopen rather than through
    // avi_writer_create.
    auto writer = std::make_unique<AviWriter>();
    writer->file = std::fopen("/dev/full", "wb");
    ASSERT_TRUE(writer->file);
    writer->messages = &messages;
    int index = -1;
    ASSERT_EQ(avi_writer_add_subtitle_stream(*writer, subtitle_format("sub"), index), 0);
    // Without buffering, each write reaches the device at once, so the failure shows up in
    // avi_writer_write_chunk rather than at a later flush.
    std::setvbuf(writer->file, nullptr, _IONBF, 0);
    const std::uint8_t payload[8] = {};
    EXPECT_EQ(avi_writer_write_chunk(*writer, index, 0, payload, 8), 1);
    EXPECT_EQ(avi_writer_close(std::move(writer)), 1);
    // The message gives the number of bytes requested and the number actually written.
    EXPECT_NE(messages.str().find("file_write error requested : 4 wrote :0"), std::string::npos) << messages.str();
}

}  // namespace
}  // namespace ferlin::converter

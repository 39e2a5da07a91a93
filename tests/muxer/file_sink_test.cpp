/*
 * Checks that FileSink, driven through libavformat's avio_write and avio_seek as a muxer drives
 * it, leaves on disk exactly the bytes a plain in-memory model predicts. Each case is a list of
 * Steps, and expect_file_as_written replays it on both the sink and a std::string. It checks the
 * reported size after every write and the whole file after close. The cases mix small and large
 * writes with seeks back into bytes already written; the last tests cover replacing a longer file
 * and a write that fails.
 */
#include "file_sink.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "mux_fixtures.h"

namespace muxer {
namespace {

using testing::WorkDir;

// One step of a writer: `size` bytes of `fill` at the current place, or (size 0) a move
// to `offset` from the start, or to the end when `offset` is negative.
struct Step {
    size_t size;
    char fill;
    int64_t offset = 0;
};

Step put(size_t size, char fill) { return {size, fill}; }
Step move_to(int64_t offset) { return {0, 0, offset}; }
Step move_to_end() { return {0, 0, -1}; }

// Gives the steps to a FileSink through libavformat's I/O calls, as the AVI writer does,
// and to a string; the file must hold what the string holds.
void expect_file_as_written(const std::string& path, const std::vector<Step>& steps)
{
    FileSink sink;
    std::string error;
    ASSERT_TRUE(sink.open(path, &error)) << error;
    AVIOContext* io = sink.context();
    std::string expected;
    size_t place = 0;
    for (const Step& step : steps) {
        if (step.size == 0) {
            // A negative offset moves to the model's current end, so move_to_end after a patch
            // goes back to appending; e.g. after 64 + 5000 bytes and a 4-byte patch at 4, place
            // returns to 5064.
            place = step.offset < 0 ? expected.size() : static_cast<size_t>(step.offset);
            ASSERT_EQ(avio_seek(io, static_cast<int64_t>(place), SEEK_SET), static_cast<int64_t>(place));
            continue;
        }
        const std::string bytes(step.size, step.fill);
        avio_write(io, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        // A write may run past the end, as a 20-byte patch at 149990 of a 150000-byte file does,
        // so the model grows to 150010 before the bytes are copied over.
        if (expected.size() < place + bytes.size())
            expected.resize(place + bytes.size());
        expected.replace(place, bytes.size(), bytes);
        place += bytes.size();
        // avio_size must also count bytes the sink has accepted but may not yet have put in the
        // file.
        ASSERT_EQ(avio_size(io), static_cast<int64_t>(expected.size()));
    }
    ASSERT_TRUE(sink.close(&error)) << error;
    const std::string written = testing::read_text(path);
    ASSERT_EQ(written.size(), expected.size());
    // Prints the offset of the first differing byte rather than both strings, which can run to
    // megabytes.
    EXPECT_TRUE(written == expected) << "first difference at byte "
                                     << std::mismatch(written.begin(), written.end(), expected.begin()).first -
                                            written.begin();
}

TEST(FileSink, WritesEveryPieceAtItsPlace)
{
    WorkDir dir("file_sink_places");
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    std::vector<Step> many_small;
    // 600 pieces of 1000 to 1006 bytes, about 600 KB in all, with the fill letter changing each
    // piece so a piece out of place shows as a difference.
    for (int i = 0; i < 600; ++i)
        many_small.push_back(put(1000 + i % 7, static_cast<char>('a' + i % 26)));
    const Case cases[] = {
        {"small pieces only", {put(12, 'R'), put(8, 'h'), put(300, 'a')}},
        {"large pieces between small ones",
         {put(8, 'h'), put(200000, 'v'), put(8, 'h'), put(900, 'a'), put(8, 'h'), put(70000, 'v')}},
        {"small pieces past the gathering limit", many_small},
        {"patches behind held bytes, then on at the end",
         {put(64, 'H'), put(5000, 'a'), move_to(4), put(4, 's'), move_to_end(), put(3000, 'b'),
          move_to(40), put(4, 'n'), move_to_end(), put(100000, 'v')}},
        {"patch inside a large piece already written",
         {put(150000, 'v'), move_to(149990), put(20, 'p'), move_to_end(), put(10, 'e')}},
        {"index written at the end after patching the header",
         {put(2000, 'h'), put(1 << 21, 'v'), move_to(16), put(4, 's'), move_to_end(), put(48000, 'i'),
          move_to(140), put(4, 'c'), move_to(4), put(4, 'r')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_file_as_written(dir.file("out.avi"), c.steps);
    }
}

TEST(FileSink, ReplacesTheWholeOfAnEarlierLongerFile)
{
    WorkDir dir("file_sink_replace");
    const std::string path = dir.file("out.avi");
    testing::write_file(path, std::string(300000, 'x'));
    // The new content is 100008 bytes, so the helper's size check fails if any of the old
    // 300000-byte file is left behind.
    expect_file_as_written(path, {put(8, 'h'), put(100000, 'v'), move_to(4), put(4, 's')});
}

TEST(FileSink, ReportsAFailedWrite)
{
    // Small writes are held back until close; large ones go out at once. Both must fail.
    for (const size_t size : {size_t{100}, size_t{500000}}) {
        FileSink sink;
        std::string error;
        // /dev/full opens, but every write to it fails with ENOSPC, whose strerror text ends the
        // expected message.
        ASSERT_TRUE(sink.open("/dev/full", &error)) << error;
        const std::string bytes(size, 'v');
        avio_write(sink.context(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   static_cast<int>(bytes.size()));
        EXPECT_FALSE(sink.close(&error)) << size;
        EXPECT_EQ(error, "cannot write to the output: No space left on device") << size;
    }
}

}  // namespace
}  // namespace muxer

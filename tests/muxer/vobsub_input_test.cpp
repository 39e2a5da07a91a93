/*
 * Tests the VobSub input readers: parse_vobsub_index on hand-written .idx text, and
 * gather_spu_packet on small MPEG program streams built by pack_with. The index tests check size,
 * palette, timestamps and file positions, the choice of language by langidx with its delays, and
 * the exact error text with its 1-based line number for each kind of bad line. The packet tests
 * check that the payloads of one sub-stream are joined up to the size the SPU states, and that
 * damaged streams are refused with a message naming the offset.
 */
#include "vobsub_input.h"

#include <gtest/gtest.h>

namespace muxer {
namespace {

using Bytes = std::vector<uint8_t>;

const char* kPalette =
    "palette: 000000, ffffff, ff0000, 00ff00, 0000ff, 111111, 222222, 333333, 444444, "
    "555555, 666666, 777777, 888888, 999999, aaaaaa, bbbbbb\n";

TEST(ParseVobSubIndex, ReadsSizePaletteAndTimestamps)
{
    // CRLF line ends on the first lines must be read like plain ones.
    const std::string text = std::string("# VobSub index file, v7 (do not modify this line!)\r\n") +
                              "size: 720x480\r\n" + kPalette +
                              "langidx: 0\n"
                              "id: en, index: 0\n"
                              "timestamp: 00:00:01:000, filepos: 000000000\n"
                              "timestamp: 01:02:03:045, filepos: 00000a800\n";
    VobSubIndex index;
    std::string error;
    ASSERT_TRUE(parse_vobsub_index(text, &index, &error)) << error;
    EXPECT_EQ(index.width, 720);
    EXPECT_EQ(index.height, 480);
    EXPECT_EQ(index.palette[1], 0xFFFFFFu);
    EXPECT_EQ(index.palette[2], 0xFF0000u);
    EXPECT_EQ(index.palette[15], 0xBBBBBBu);
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_EQ(index.entries[0].time_ms, 1000);
    // 1 h 2 min 3 s 45 ms = 3600000 + 120000 + 3000 + 45 = 3723045 ms.
    EXPECT_EQ(index.entries[1].time_ms, 3723045);
    // filepos is hexadecimal: a800 is 43008.
    EXPECT_EQ(index.entries[1].filepos, 0xa800u);
}

TEST(ParseVobSubIndex, TakesTheChosenLanguageAndItsDelay)
{
    // langidx 1 picks the "index: 1" block, so the en timestamp is not taken.
    const std::string text = std::string("size: 720x576\n") + kPalette +
                             "langidx: 1\n"
                             "id: en, index: 0\n"
                             "timestamp: 00:00:01:000, filepos: 000000000\n"
                             "id: de, index: 1\n"
                             "delay: 00:00:02:500\n"
                             "timestamp: 00:00:05:000, filepos: 000000800\n"
                             "delay: -00:00:00:500\n"
                             "timestamp: 00:00:09:000, filepos: 000001000\n";
    VobSubIndex index;
    std::string error;
    ASSERT_TRUE(parse_vobsub_index(text, &index, &error)) << error;
    ASSERT_EQ(index.entries.size(), 2u);
    // Delays add up and apply to later timestamps: 5000 + 2500 = 7500, then 2500 − 500 = 2000
    // gives 9000 + 2000 = 11000.
    EXPECT_EQ(index.entries[0].time_ms, 7500);
    EXPECT_EQ(index.entries[0].filepos, 0x800u);
    EXPECT_EQ(index.entries[1].time_ms, 11000);
}

TEST(ParseVobSubIndex, NamesTheFaultyLine)
{
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string p = kPalette;
    // Line numbers count from 1 over the whole text; 61 minutes and an hour field of 4294967295
    // get the timestamp format message, and delays summing to exactly 1000 hours, of either sign,
    // are refused.
    const Case cases[] = {
        {"size: 720x576\n", "no \"palette:\" line"},
        {p, "no \"timestamp:\" lines: the index holds no subtitles"},
        {"size: big\n" + p, "line 1: the size is not WIDTHxHEIGHT"},
        {"palette: 000000, ffffff\n", "line 1: the palette does not hold 16 colours"},
        {p + "timestamp: 00:00:01, filepos: 0\n",
         "line 2: expected \"timestamp: HH:MM:SS:mmm, filepos: HEX\""},
        {p + "timestamp: 00:00:01:000, filepos: 12zz\n",
         "line 2: the filepos is not a hexadecimal number"},
        {p + "timestamp: 00:61:01:000, filepos: 0\n",
         "line 2: expected \"timestamp: HH:MM:SS:mmm, filepos: HEX\""},
        {p + "delay: soon\n", "line 2: the delay is not HH:MM:SS:mmm"},
        {p + "delay: 1000:00:00:000\n", "line 2: the delay is not HH:MM:SS:mmm"},
        {p + "timestamp: 4294967295:00:00:000, filepos: 0\n",
         "line 2: expected \"timestamp: HH:MM:SS:mmm, filepos: HEX\""},
        {p + "delay: 999:59:59:999\ndelay: 00:00:00:001\n",
         "line 3: the delays add up to 1000 hours or more"},
        {p + "delay: -999:59:59:999\ndelay: -00:00:00:001\n",
         "line 3: the delays add up to 1000 hours or more"},
    };
    for (const Case& c : cases) {
        VobSubIndex index;
        std::string error;
        EXPECT_FALSE(parse_vobsub_index(c.text, &index, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Hundreds of delays of billions of hours once summed past the range of int64_t.
TEST(ParseVobSubIndex, RefusesDelaysThatWouldOverflow)
{
    std::string text = kPalette;
    for (int n = 0; n < 600; ++n)
        text += "delay: 4294967295:0:0:0\n";
    text += "timestamp: 00:00:01:000, filepos: 0\n";
    VobSubIndex index;
    std::string error;
    EXPECT_FALSE(parse_vobsub_index(text, &index, &error));
    EXPECT_EQ(error, "line 2: the delay is not HH:MM:SS:mmm");

    text = kPalette;
    for (int n = 0; n < 600; ++n)
        text += "delay: 999:0:0:0\n";
    EXPECT_FALSE(parse_vobsub_index(text, &index, &error));
    EXPECT_EQ(error, "line 3: the delays add up to 1000 hours or more");
}

// A pack header and one private-stream-1 packet of sub-stream 0x20 with `payload`.
Bytes pack_with(const Bytes& payload, uint8_t substream = 0x20)
{
    // The PES length counts the three header bytes, the sub-stream byte and the payload; the
    // header data length is 0, so there is no PTS.
    Bytes b = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    const size_t length = 3 + 1 + payload.size();
    const Bytes pes = {0, 0, 1, 0xBD, static_cast<uint8_t>(length >> 8),
                       static_cast<uint8_t>(length), 0x81, 0x00, 0x00, substream};
    b.insert(b.end(), pes.begin(), pes.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

TEST(GatherSpuPacket, JoinsThePayloadsOfOneSubStream)
{
    // The payload starts with the SPU size 0x0008, big-endian, so 8 bytes are gathered across
    // packs.
    Bytes data = pack_with({0x00, 0x08, 0xAA, 0xBB});
    const Bytes other = pack_with({0x99, 0x99}, 0x21);  // another language in between
    data.insert(data.end(), other.begin(), other.end());
    const Bytes rest = pack_with({0xCC, 0xDD, 0xEE, 0xFF, 0x11});
    data.insert(data.end(), rest.begin(), rest.end());
    Bytes spu;
    std::string error;
    ASSERT_TRUE(gather_spu_packet(data.data(), data.size(), 0, &spu, &error)) << error;
    // Sub-stream 0x21's bytes are skipped, and the last pack's 0x11 lies past the stated 8 bytes.
    EXPECT_EQ(spu, (Bytes{0x00, 0x08, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
}

TEST(GatherSpuPacket, RefusesDamagedStreams)
{
    struct Case {
        const char* name;
        Bytes data;
        uint64_t offset;
        std::string error;
    };
    Bytes truncated = pack_with({0x00, 0x10, 0xAA});
    Bytes overlong = pack_with({0x00, 0x04, 0xAA, 0xBB});
    // Byte 18 is the high byte of the PES length, right after the 14-byte pack header and the
    // 4-byte start code.
    overlong[18] = 0x7F;  // the PES length now runs far past the end
    // 5000 is 0x1388; 0xe is the PES packet after the 14-byte pack header; the truncated SPU
    // states 16 bytes but holds 3; a stated size of 2 is below 4.
    const Case cases[] = {
        {"offset past the end", pack_with({0x00, 0x04, 1, 2}), 5000,
         "filepos 0x1388 lies past the end of the file"},
        {"no start code", Bytes(32, 0x55), 0, "no MPEG start code at offset 0x0"},
        {"packet runs past the end", overlong, 0, "a packet at 0xe runs past the end of the file"},
        {"stream ends early", truncated, 0, "the file ends inside the subtitle at filepos 0x0"},
        {"size below 4", pack_with({0x00, 0x02}), 0,
         "the subtitle at filepos 0x0 has a size below 4"},
    };
    for (const Case& c : cases) {
        Bytes spu;
        std::string error;
        EXPECT_FALSE(gather_spu_packet(c.data.data(), c.data.size(), c.offset, &spu, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace muxer

#include "xsub_packet.h"

#include <cstring>
#include <gtest/gtest.h>

namespace muxer {
namespace {

using Bytes = std::vector<uint8_t>;

IndexedBitmap row_of(std::initializer_list<std::pair<int, uint8_t>> runs)
{
    IndexedBitmap b;
    for (auto [count, colour] : runs)
        b.pixels.insert(b.pixels.end(), count, colour);
    b.width = static_cast<int>(b.pixels.size());
    b.height = 1;
    return b;
}

TEST(EncodeXsubRle, CodesRunsByLength)
{
    struct Case {
        const char* name;
        IndexedBitmap row;
        Bytes expected;
    };
    const Case cases[] = {
        {"720 of colour 0: rest of row", row_of({{720, 0}}), {0x00, 0x00}},
        {"300 of 1, 420 of 0", row_of({{300, 1}, {420, 0}}), {0x03, 0xFD, 0x0B, 0x50, 0x00, 0x00}},
        {"3 of 2, 4 of 3, 16 of 0, 64 of 1", row_of({{3, 2}, {4, 3}, {16, 0}, {64, 1}}),
         {0xE1, 0x30, 0x40, 0x01, 0x01}},
        {"255 of 0 ending the row", row_of({{465, 1}, {255, 0}}),
         {0x03, 0xFD, 0x03, 0x49, 0x03, 0xFC}},
        {"256 of 0 ending the row", row_of({{464, 1}, {256, 0}}),
         {0x03, 0xFD, 0x03, 0x45, 0x00, 0x00}},
        {"a single pixel", row_of({{1, 3}}), {0x70}},
    };
    for (const Case& c : cases) {
        uint16_t second = 0xFFFF;
        EXPECT_EQ(encode_xsub_rle(c.row, &second), c.expected) << c.name;
        EXPECT_EQ(second, c.expected.size()) << c.name << ": one row leaves the second field empty";
    }
}

TEST(EncodeXsubRle, PutsEvenRowsInTheFirstField)
{
    IndexedBitmap b;
    b.width = 2;
    b.height = 3;
    b.pixels = {1, 1, 2, 2, 3, 3};  // rows 0, 1, 2
    uint16_t second = 0;
    const Bytes rle = encode_xsub_rle(b, &second);
    EXPECT_EQ(rle, (Bytes{0x90, 0xB0, 0xA0}));  // row 0, row 2 | row 1
    EXPECT_EQ(second, 2);

    b.height = 0;
    b.pixels.clear();
    EXPECT_TRUE(encode_xsub_rle(b, &second).empty());
    EXPECT_EQ(second, 0);
}

TEST(MakeXsubPacket, LaysOutHeaderPaletteAndData)
{
    IndexedBitmap b;
    b.width = 262;
    b.height = 52;
    b.pixels.assign(262 * 52, 1);
    const Bytes p = make_xsub_packet(1000, 3500, 230, 398, b, {0x0000FF, 0xFFFFFF, 0x102030, 0xFFFF00});
    ASSERT_GT(p.size(), kXsubHeaderSize);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 27), "[00:00:01.000-00:00:03.500]");
    auto u16 = [&](size_t at) { return p[at] | (p[at + 1] << 8); };
    EXPECT_EQ(u16(27), 262);
    EXPECT_EQ(u16(29), 52);
    EXPECT_EQ(u16(31), 230);
    EXPECT_EQ(u16(33), 398);
    EXPECT_EQ(u16(35), 491);
    EXPECT_EQ(u16(37), 449);
    uint16_t second = 0;
    const Bytes rle = encode_xsub_rle(b, &second);
    EXPECT_EQ(u16(39), second);
    EXPECT_EQ(Bytes(p.begin() + 41, p.begin() + 53),
              (Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0xFF, 0xFF, 0}));
    EXPECT_EQ(Bytes(p.begin() + 53, p.end()), rle);
}

TEST(ParseXsubTimes, ReadsTheTimestampText)
{
    struct Case {
        std::string stamp;
        bool ok;
        int64_t start, end;
    };
    const Case cases[] = {
        {"[00:00:01.000-00:00:03.500]", true, 1000, 3500},
        {"[01:02:03.004-10:00:00.999]", true, 3723004, 36000999},
        {"[00:00:01:000-00:00:03:500]", true, 1000, 3500},
        {"[00:00:01.000_00:00:03.500]", false, 0, 0},
        {"(00:00:01.000-00:00:03.500]", false, 0, 0},
        {"[00:0x:01.000-00:00:03.500]", false, 0, 0},
        {"[00:00:01.000-00:00:03.500", false, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes packet(c.stamp.begin(), c.stamp.end());
        packet.resize(kXsubHeaderSize, 0);
        const auto times = parse_xsub_times(packet.data(), packet.size());
        ASSERT_EQ(times.has_value(), c.ok) << c.stamp;
        if (times) {
            EXPECT_EQ(times->start_ms, c.start) << c.stamp;
            EXPECT_EQ(times->end_ms, c.end) << c.stamp;
        }
    }
    const std::string whole = "[00:00:01.000-00:00:03.500]";
    Bytes short_packet(whole.begin(), whole.end());
    EXPECT_FALSE(parse_xsub_times(short_packet.data(), short_packet.size()))
        << "a packet shorter than its header";
}

TEST(FormatXsubTime, WritesTwelveCharacters)
{
    EXPECT_EQ(format_xsub_time(0), "00:00:00.000");
    EXPECT_EQ(format_xsub_time(3723004), "01:02:03.004");
    EXPECT_EQ(format_xsub_time(-5), "00:00:00.000");
    EXPECT_EQ(format_xsub_time(500LL * 3600 * 1000), "99:59:59.999");
}

}  // namespace
}  // namespace muxer

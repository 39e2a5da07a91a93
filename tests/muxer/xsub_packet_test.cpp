/*
 * Tests that the muxer builds a subtitle packet as a 27-character timestamp text, then
 * little-endian 16-bit size, position and field-offset fields, then a 12-byte palette, then
 * run-length data that starts at kXsubHeaderSize. make_xsub_packet takes one palette index per
 * byte, top row first, and codes the rows as two fields: even rows from the top, then odd rows.
 * Its run-length data is checked byte for byte against the converter's own encoder, which reads
 * the same picture packed two pixels a byte, bottom row first. parse_xsub_times and
 * format_xsub_time read and write the timestamp text, and both reject or clamp anything out of
 * range.
 */
#include "xsub_packet.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

namespace muxer {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian 16-bit field. The bytes promote to int, so the result is an int from 0 to
// 65535.
auto u16_at(const Bytes& p, size_t at)
{
    return p[at] | (p[at + 1] << 8);
}

// The run-length data is everything after the fixed-size header, so a picture with no rows gives
// an empty result.
Bytes rle_of(const Bytes& packet)
{
    return Bytes(packet.begin() + static_cast<std::ptrdiff_t>(kXsubHeaderSize), packet.end());
}

// The picture as the converter's own input takes it: bottom row first, two pixels a byte.
Bytes pack_bottom_up(const IndexedBitmap& b)
{
    // Rounds up so an odd pixel count still gets its last half byte. For example, 3 x 1 pixels
    // need (3 + 1) / 2 = 2 bytes.
    Bytes packed((static_cast<size_t>(b.width) * b.height + 1) / 2, 0);
    // n counts pixels across the whole picture and never restarts per row. With an odd width, one
    // row's last pixel shares a byte with the next row's first.
    size_t n = 0;
    for (int y = b.height - 1; y >= 0; --y) {
        for (int x = 0; x < b.width; ++x, ++n) {
            const uint8_t index = b.pixels[static_cast<size_t>(y) * b.width + x] & 0xF;
            // An even n fills the high nibble and an odd n fills the low one, so the first pixel
            // of each pair is on the left.
            packed[n / 2] |= n % 2 ? index : static_cast<uint8_t>(index << 4);
        }
    }
    return packed;
}

TEST(MakeXsubPacket, LaysOutHeaderPaletteAndData)
{
    IndexedBitmap b;
    b.width = 262;
    b.height = 52;
    b.pixels.assign(262 * 52, 1);
    // Start and end are in milliseconds, and the picture's top-left corner is at (230, 398).
    const Bytes p = make_xsub_packet(1000, 3500, 230, 398, b, {0x0000FF, 0xFFFFFF, 0x102030, 0xFFFF00});
    ASSERT_GT(p.size(), kXsubHeaderSize);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 27), "[00:00:01.000-00:00:03.500]");
    EXPECT_EQ(u16_at(p, 27), 262);
    EXPECT_EQ(u16_at(p, 29), 52);
    EXPECT_EQ(u16_at(p, 31), 230);
    EXPECT_EQ(u16_at(p, 33), 398);
    // The right edge is inclusive: 230 + 262 - 1 = 491.
    EXPECT_EQ(u16_at(p, 35), 491);
    // The bottom edge is inclusive too: 398 + 52 - 1 = 449.
    EXPECT_EQ(u16_at(p, 37), 449);
    EXPECT_EQ(u16_at(p, 39), 26 * 2) << "26 rows of two bytes in the first field";
    // Each of the four colours is written as three bytes, most significant first.
    EXPECT_EQ(Bytes(p.begin() + 41, p.begin() + 53),
              (Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0xFF, 0xFF, 0}));
    // Every row is 262 pixels of colour 1 to its end: fourteen 0 bits, then the colour.
    Bytes rows;
    for (int y = 0; y < 52; ++y)
        rows.insert(rows.end(), {0x00, 0x01});
    EXPECT_EQ(rle_of(p), rows);
}

TEST(MakeXsubPacket, PutsEvenRowsFromTheTopInTheFirstField)
{
    IndexedBitmap b;
    b.width = 2;
    b.height = 3;
    // 2 x 3 pixels: each row is two pixels of one colour.
    b.pixels = {1, 1, 2, 2, 3, 3};  // rows 0, 1, 2 from the top
    Bytes p = make_xsub_packet(0, 40, 0, 0, b, {});
    EXPECT_EQ(rle_of(p), (Bytes{0x90, 0xB0, 0xA0}));  // row 0, row 2 | row 1
    // The first field holds rows 0 and 2 at one byte each, so the second field starts 2 bytes into
    // the data.
    EXPECT_EQ(u16_at(p, 39), 2);

    b.height = 0;
    b.pixels.clear();
    p = make_xsub_packet(0, 40, 0, 0, b, {});
    // A picture of height 0 still yields a full header; only the run-length part is empty.
    EXPECT_EQ(p.size(), kXsubHeaderSize) << "no rows, no run-length data";
    EXPECT_EQ(u16_at(p, 39), 0);
}

TEST(MakeXsubPacket, CodesPicturesAsTheConverterDoesItsOwnInput)
{
    // Widths around the encoder's 64-pixel blocks and the 255-pixel run limit, odd and
    // even, so that the muxer's one-byte pixels are packed into the encoder's rows right.
    struct Case {
        int width, height;
    };
    const Case cases[] = {{1, 1}, {3, 2}, {63, 3}, {64, 4}, {65, 5}, {130, 2}, {300, 7}, {721, 4}};
    // A fixed seed keeps the pictures the same on every run, so a failure can be reproduced.
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        IndexedBitmap b;
        b.width = c.width;
        b.height = c.height;
        uint8_t colour = 0;
        for (int i = 0; i < c.width * c.height; ++i) {
            // This is a linear congruential step. uint32_t arithmetic wraps modulo 2^32.
            seed = seed * 1103515245 + 12345;
            if ((seed >> 16) % 9 == 0)  // runs of about nine pixels
                colour = static_cast<uint8_t>(seed >> 24);  // high bits set too: ignored
            b.pixels.push_back(colour);
        }
        // Repacks the same picture into the encoder's input form, so both paths code identical
        // pixels.
        const Bytes packed = pack_bottom_up(b);
        const auto want = ferlin::converter::encode_xsub_rle(packed.data(), packed.size(),
                                                             c.width, c.height);
        // The encoder has to accept every case here, or there is nothing to compare against.
        ASSERT_TRUE(want);
        const Bytes p = make_xsub_packet(0, 40, 0, 0, b, {});
        EXPECT_EQ(rle_of(p), want->data) << c.width << "x" << c.height;
        EXPECT_EQ(u16_at(p, 39), want->second_field_offset) << c.width << "x" << c.height;
    }
}

TEST(MakeXsubPacket, GivesNothingForPicturesTheHeaderCannotHold)
{
    IndexedBitmap wide;
    // A width of 65536 is one more than a 16-bit field can hold.
    wide.width = 65536;
    wide.height = 1;
    wide.pixels.assign(65536, 1);
    EXPECT_TRUE(make_xsub_packet(0, 40, 0, 0, wide, {}).empty()) << "wider than 16 bits";

    IndexedBitmap short_of_pixels;
    short_of_pixels.width = 4;
    short_of_pixels.height = 2;
    // Seven pixels for a 4 x 2 picture that needs eight.
    short_of_pixels.pixels.assign(7, 1);
    EXPECT_TRUE(make_xsub_packet(0, 40, 0, 0, short_of_pixels, {}).empty())
        << "fewer pixels than width * height";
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
        // Pads with zeros up to the header size, so only the text decides the outcome and not the
        // packet's length.
        packet.resize(kXsubHeaderSize, 0);
        const auto times = parse_xsub_times(packet.data(), packet.size());
        ASSERT_EQ(times.has_value(), c.ok) << c.stamp;
        if (times) {
            EXPECT_EQ(times->start_ms, c.start) << c.stamp;
            EXPECT_EQ(times->end_ms, c.end) << c.stamp;
        }
    }
    // These 27 bytes hold a valid stamp, but the packet is shorter than the header, so it still
    // gives no value.
    const std::string whole = "[00:00:01.000-00:00:03.500]";
    Bytes short_packet(whole.begin(), whole.end());
    EXPECT_FALSE(parse_xsub_times(short_packet.data(), short_packet.size()))
        << "a packet shorter than its header";
}

TEST(FormatXsubTime, WritesTwelveCharacters)
{
    EXPECT_EQ(format_xsub_time(0), "00:00:00.000");
    EXPECT_EQ(format_xsub_time(3723004), "01:02:03.004");
    // Negative times clamp to zero.
    EXPECT_EQ(format_xsub_time(-5), "00:00:00.000");
    // 500 hours would need three hour digits, so the value is clamped to the largest time that
    // fits in twelve characters.
    EXPECT_EQ(format_xsub_time(500LL * 3600 * 1000), "99:59:59.999");
}

}  // namespace
}  // namespace muxer

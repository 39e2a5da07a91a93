/*
 * Tests the XSUB encoder: encode_xsub_rle turns packed pixel bytes into run-length data, and
 * make_xsub_packet puts a timed header and a palette in front of it. Hand-written rows pin the
 * exact bytes of each run-length class. decode_rle checks that the output decodes back to the same
 * picture, and reference_rle codes the same rules one pixel at a time and must match byte for
 * byte. Each run is coded as length << 2 | colour in one to four half-byte units, and length 0
 * means the rest of the row. Rows are padded to a whole byte, even rows come first, and
 * second_field_offset is the byte count of those even rows.
 */
#include "xsub_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "converter_fixtures.h"

namespace ferlin::converter {
namespace {

using testing::IndexImage;
using testing::make_image;

XsubRleImage encode(const IndexImage& image) {
    // The picture is packed with the fixture's bottom-up packer before encoding; a refused encode
    // fails the test and yields an empty image.
    const std::vector<std::uint8_t> packed = testing::pack_bottom_up(image);
    auto rle = encode_xsub_rle(packed.data(), packed.size(), image.width, image.height);
    EXPECT_TRUE(rle);
    return rle ? *rle : XsubRleImage{};
}

// A row made of runs (length, colour), left to right.
IndexImage row_of(std::initializer_list<std::pair<int, int>> runs) {
    // Starts at width 0 and height 1; each run appends its pixels and widens the row.
    IndexImage image{0, 1, {}};
    for (auto [length, colour] : runs) {
        image.indices.insert(image.indices.end(), std::size_t(length), std::uint8_t(colour));
        image.width += length;
    }
    return image;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

struct RowCase {
    const char* name;
    IndexImage row;
    const char* want;  // bytes of the row's RLE data in hexadecimal
};

TEST(EncodeXsubRle, CodesEveryRunLengthClass) {
    // Worked case "300 then 420": 255 of colour 1 is 255 << 2 | 1 = 0x3FD in four units, and the
    // remaining 45 is 0xB5 in three. The 420 of colour 0 reach the end and take four zero units,
    // so 11 units plus a filler make six bytes.
    const std::vector<RowCase> cases = {
        {"720 transparent: rest of row", row_of({{720, 0}}), "00 00"},
        {"300 then 420: cut at 255", row_of({{300, 1}, {420, 0}}), "03 FD 0B 50 00 00"},
        {"3, 4, 16, 64 runs", row_of({{3, 2}, {4, 3}, {16, 0}, {64, 1}}), "E1 30 40 01 01"},
        {"255 reaching the end: its length", row_of({{465, 1}, {255, 0}}), "03 FD 03 49 03 FC"},
        {"256 reaching the end: rest of row", row_of({{464, 1}, {256, 0}}), "03 FD 03 45 00 00"},
        {"single pixel, one unit and a filler", row_of({{1, 3}}), "70"},
        {"two units need no filler", row_of({{1, 1}, {2, 2}}), "5A"},
        {"run of 15 and 16", row_of({{15, 1}, {16, 2}}), "3D 04 20"},
        {"run of 63 and 64 ending the row", row_of({{63, 3}, {64, 0}}), "0F F0 10 00"},
        {"odd width rest of row", row_of({{301, 2}}), "00 02"},
        {"all four colours alternating", row_of({{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 0}}), "45 67 40"},
    };
    for (const RowCase& c : cases) {
        const XsubRleImage rle = encode(c.row);
        EXPECT_EQ(hex(rle.data), c.want) << c.name;
        // With one row the second field is empty, so its offset equals the whole data length.
        EXPECT_EQ(rle.second_field_offset, rle.data.size()) << c.name << ": height 1, empty second field";
    }
}

TEST(EncodeXsubRle, RunsLongerThan255BeforeTheEndAreSplit) {
    // 600 of colour 1 then 120 of colour 0: 255, 255, 90, then 120 reaching the end.
    const XsubRleImage rle = encode(row_of({{600, 1}, {120, 0}}));
    EXPECT_EQ(hex(rle.data), "03 FD 03 FD 01 69 01 E0");
}

TEST(EncodeXsubRle, HeightsZeroOneAndThree) {
    const XsubRleImage empty = encode(make_image(10, 0, [](int, int) { return 0; }));
    EXPECT_TRUE(empty.data.empty());
    EXPECT_EQ(empty.second_field_offset, 0);

    const XsubRleImage one = encode(make_image(10, 1, [](int, int) { return 1; }));
    // Ten pixels of colour 1 give 10 << 2 | 1 = 0x29.
    EXPECT_EQ(hex(one.data), "29");
    EXPECT_EQ(one.second_field_offset, 1);
    EXPECT_EQ(one.height, 1);

    // Rows of distinct colours: field 1 = rows 0 and 2, field 2 = row 1.
    const XsubRleImage three = encode(make_image(2, 3, [](int, int y) { return y + 1; }));
    // Row 0 codes as 2 << 2 | 1 = 9 and is padded to 90; row 2 gives B0 and row 1 gives A0, so the
    // even rows take 2 bytes.
    EXPECT_EQ(hex(three.data), "90 B0 A0");
    EXPECT_EQ(three.second_field_offset, 2);
}

TEST(EncodeXsubRle, RefusesTooFewPixelBytes) {
    // The needed count is width × height halved and rounded up: 21 pixels need 11 bytes and 14
    // pixels need 7, against the 10 given.
    const std::vector<std::uint8_t> packed(10, 0);
    EXPECT_FALSE(encode_xsub_rle(packed.data(), packed.size(), 7, 3));  // needs 11
    EXPECT_TRUE(encode_xsub_rle(packed.data(), packed.size(), 7, 2));   // needs 7
}

// An independent reading of the code tables: decodes RLE data back to a picture.
IndexImage decode_rle(const XsubRleImage& rle) {
    // Filled with 0xFF so that any pixel no run writes fails the comparison.
    IndexImage image{rle.width, rle.height, std::vector<std::uint8_t>(std::size_t(rle.width) * rle.height, 0xFF)};
    std::size_t unit = 0;
    auto next = [&]() -> unsigned {
        if (unit / 2 >= rle.data.size()) throw std::runtime_error("RLE data ends early");
        // Even unit numbers take the high half of a byte, odd ones the low half.
        const unsigned v = (unit % 2) ? (rle.data[unit / 2] & 15) : (rle.data[unit / 2] >> 4);
        ++unit;
        return v;
    };
    auto decode_row = [&](int y) {
        int x = 0;
        while (x < rle.width) {
            unsigned bits = next();
            int units = 1;
            while (bits < (1u << (2 * units)) && units < 4) bits = (bits << 4) | next(), ++units;
            const unsigned colour = bits & 3;
            int length = int(bits >> 2);
            if (length == 0) length = rle.width - x;  // rest of the row
            if (x + length > rle.width) throw std::runtime_error("run past the row's end");
            for (int i = 0; i < length; ++i) image.indices[std::size_t(y) * rle.width + x++] = std::uint8_t(colour);
        }
        // Skips the filler unit when a row ends on half a byte.
        if (unit % 2) ++unit;
    };
    for (int y = 0; y < rle.height; y += 2) decode_row(y);
    // The offset must land exactly where the even rows end.
    if (unit / 2 != rle.second_field_offset) throw std::runtime_error("second field offset is wrong");
    for (int y = 1; y < rle.height; y += 2) decode_row(y);
    if (unit / 2 != rle.data.size()) throw std::runtime_error("RLE data has bytes left over");
    return image;
}

TEST(EncodeXsubRle, RandomPicturesDecodeBackExactly) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        // Widths 0 to 720 and heights 0 to 23, so empty pictures are included.
        const int width = int(random() % 721);
        const int height = int(random() % 24);
        const int mean_run = 1 + int(random() % 400);
        int colour = 0, left = 0;
        const IndexImage image = make_image(width, height, [&](int, int) {
            if (left-- <= 0) {
                colour = int(random() % 4);
                left = int(random() % (2 * mean_run));
            }
            return colour;
        });
        const XsubRleImage rle = encode(image);
        ASSERT_EQ(rle.width, width);
        ASSERT_EQ(rle.height, height);
        IndexImage back;
        ASSERT_NO_THROW(back = decode_rle(rle)) << width << "x" << height;
        ASSERT_EQ(back.indices, image.indices) << width << "x" << height;
    }
}

// The coding rules read the plain way, one pixel at a time, one unit at a time: the
// reference the encoder must match byte for byte, second-field offset included.
XsubRleImage reference_rle(const IndexImage& image) {
    std::vector<std::uint8_t> units;
    auto put = [&](unsigned code, int count) {
        // Writes count units of code, high unit first.
        for (int i = count - 1; i >= 0; --i) units.push_back(std::uint8_t((code >> (4 * i)) & 15));
    };
    auto code_row = [&](int y) {
        for (int x = 0; x < image.width;) {
            // Only the low two bits of an index are coded.
            const unsigned colour = image.at(x, y) & 3u;
            int n = 1;
            while (x + n < image.width && (image.at(x + n, y) & 3u) == colour) ++n;
            // A run longer than 255 that reaches the row's end becomes one rest-of-row code of
            // four zero units. A run of exactly 255 keeps its length, as the 465 + 255 case shows.
            if (n > 255 && x + n == image.width) {
                put(colour, 4);
            } else {
                // A longer run that does not reach the end is cut at 255; the next pass codes the
                // remainder with the same colour.
                n = std::min(n, 255);
                // Lengths 1–3 take one unit, 4–15 two, 16–63 three and 64–255 four.
                put(unsigned(n) << 2 | colour, n < 4 ? 1 : n < 16 ? 2 : n < 64 ? 3 : 4);
            }
            x += n;
        }
        if (units.size() % 2) units.push_back(0);
    };
    XsubRleImage rle;
    rle.width = std::uint16_t(image.width);
    rle.height = std::uint16_t(image.height);
    for (int y = 0; y < image.height; y += 2) code_row(y);
    // Counted in bytes; each row is padded, so units.size() is even at this point.
    rle.second_field_offset = std::uint16_t(units.size() / 2);
    for (int y = 1; y < image.height; y += 2) code_row(y);
    for (std::size_t i = 0; i < units.size(); i += 2) rle.data.push_back(std::uint8_t(units[i] << 4 | units[i + 1]));
    return rle;
}

TEST(EncodeXsubRle, MatchesThePlainReadingOfTheRules) {
    std::mt19937 random(77);
    struct Kind {
        const char* name;
        std::function<int(int x, int y)> index;
    };
    int colour = 0, left = 0, mean_run = 1;
    // The run state lives outside the lambda, so runs carry across row ends.
    auto runs = [&](int, int) {
        if (left-- <= 0) {
            colour = int(random() % 4);
            left = int(random() % unsigned(2 * mean_run));
        }
        return colour;
    };
    // Vertical strokes two pixels wide with a one-pixel outline, as outlined text has.
    auto strokes = [](int x, int y) {
        if (y % 23 < 3) return 0;
        const int phase = (x * 7 + y / 23 * 5) % 13;
        return phase < 2 ? 2 : phase < 4 || phase == 12 ? 1 : 0;
    };
    auto stripes = [](int x, int) { return (x / 64) % 2 ? 3 : 0; };  // runs on word boundaries
    const std::vector<Kind> kinds = {{"random runs", runs}, {"outlined strokes", strokes}, {"64-pixel stripes", stripes}};
    for (const Kind& kind : kinds) {
        for (int round = 0; round < 200; ++round) {
            // Every width up to 80, then widths around the 255/256 cut and up to 720.
            const int width = round < 80 ? round + 1 : round < 120 ? 230 + int(random() % 60) : 1 + int(random() % 720);
            const int height = int(random() % 9);
            // Odd rounds use mean runs of 1 to 8; even rounds use mean runs of up to 300.
            mean_run = 1 + int(random() % (round % 2 ? 8 : 300));
            const IndexImage image = make_image(width, height, kind.index);
            const XsubRleImage want = reference_rle(image);
            const XsubRleImage got = encode(image);
            ASSERT_EQ(hex(got.data), hex(want.data)) << kind.name << " " << width << "x" << height;
            ASSERT_EQ(got.second_field_offset, want.second_field_offset) << kind.name << " " << width << "x" << height;
        }
    }
}

// --- packet layout ------------------------------------------------------------------

TEST(MakeXsubPacket, LaysOutTheHeaderThenTheRleData) {
    // The packet starts with 27 bytes of "[start-end]". Bytes 27 to 40 hold seven 16-bit fields:
    // width, height, left, top, right = 230 + 262 − 1 = 491, bottom = 398 + 52 − 1 = 449, and the
    // second-field offset. The 12-byte palette sits at 41 to 52 and the RLE data starts at 53.
    XsubRleImage rle;
    rle.width = 262;
    rle.height = 52;
    rle.second_field_offset = 3;
    rle.data = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    const std::array<std::uint8_t, 12> palette{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto packet = make_xsub_packet("00:00:01.000", "00:00:03.500", rle, 230, 398, palette);
    ASSERT_TRUE(packet);
    const std::vector<std::uint8_t>& p = *packet;
    ASSERT_EQ(p.size(), 53u + 5u);  // odd size stays odd
    EXPECT_EQ(testing::text_at(p, 0, 27), "[00:00:01.000-00:00:03.500]");
    const std::uint16_t want[] = {262, 52, 230, 398, 491, 449, 3};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(testing::u16_at(p, 27 + 2 * std::size_t(i)), want[i]) << "field " << i;
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 41, p.begin() + 53),
              std::vector<std::uint8_t>(palette.begin(), palette.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 53, p.end()), rle.data);
}

TEST(MakeXsubPacket, KeepsTheLowSixteenBitsAndRefusesBadTimes) {
    XsubRleImage rle;
    rle.width = 2;
    rle.height = 2;
    const std::array<std::uint8_t, 12> palette{};
    // Left 70000 is stored as 70000 & 0xFFFF, and right is left + width − 1 = 70001 before the
    // same cut.
    const auto packet = make_xsub_packet("00:00:00.000", "00:00:00.040", rle, 70000, 0, palette);
    ASSERT_TRUE(packet);
    EXPECT_EQ(testing::u16_at(*packet, 31), 70000 & 0xFFFF);
    EXPECT_EQ(testing::u16_at(*packet, 35), (70000 + 1) & 0xFFFF);
    // Each time must be exactly 12 characters; 11 and 13 are refused.
    EXPECT_FALSE(make_xsub_packet("00:00:01.00", "00:00:03.500", rle, 0, 0, palette));
    EXPECT_FALSE(make_xsub_packet("00:00:01.000", "00:00:03.5000", rle, 0, 0, palette));
}

}  // namespace
}  // namespace ferlin::converter

/*
 * Checks the bitmap side of the converter against hand-worked cases. It covers where a picture of
 * a given size may sit in the frame under each PAL and REPOS mode, how a whole file is loaded, how
 * a 4-bit BMP is decoded into bottom-up packed nibbles with its first four colour-table entries,
 * and how indices above 3 fold onto the nearest of those four. It also checks that BitmapRows, fed
 * straight from the file's bytes, gives the same RLE fields, second-field offset and colour table
 * as encoding the decoded picture. Broken headers must be refused with exact reasons. Each test
 * builds a well-formed file with make_image and make_bmp and then changes it where needed.
 */
#include "bitmap_input.h"

#include <gtest/gtest.h>

#include <random>

#include "converter_fixtures.h"

namespace ferlin::converter {
namespace {

using testing::IndexImage;
using testing::make_bmp;
using testing::make_image;
using testing::Rgb;

// --- placement ------------------------------------------------------------------------

struct PlaceCase {
    const char* name;
    // Sizes and position as passed to place_bitmap; long long lets values near 10^9 be passed as
    // they are.
    long long w, h, x, y;
    // frame_height is 576 or 480 here, pal_mode 1 or 2, repos_mode 0 or 1.
    int frame_height, pal_mode, repos_mode;
    int want_x, want_y;      // when it succeeds
    const char* want_error;  // nullptr when it succeeds
};

// gtest calls this to print a parameter, so a failing case shows its name instead of a byte dump.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class PlaceBitmapTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceBitmapTest, PlacesOrRefuses) {
    const PlaceCase& c = GetParam();
    std::string error;
    // The result is tested as a bool and read through ->, and error is only compared when
    // placement is refused.
    const auto placed = place_bitmap(c.w, c.h, c.x, c.y, c.frame_height, c.pal_mode, c.repos_mode, error);
    if (c.want_error) {
        EXPECT_FALSE(placed);
        EXPECT_EQ(error, c.want_error);
    } else {
        ASSERT_TRUE(placed) << error;
        EXPECT_EQ(placed->x, c.want_x);
        EXPECT_EQ(placed->y, c.want_y);
    }
}

// Compared verbatim: kTryPal2 is what a too-tall PALMODE1 picture gets, kCannotMove what a
// too-tall REPOS picture gets.
constexpr const char* kPosition = "Cannot parse, (POSITION)";
constexpr const char* kTryPal2 = "Cannot change bitmap position, try PALMODE2";
constexpr const char* kCannotMove = "Cannot change bitmap position";

// Bounds are x + w <= 720 and y + h <= frame height (620 + 100 passes, 621 + 100 fails); sides of
// 1 and negative positions are refused. PALMODE1 on 576 raises a picture whose bottom passes 450
// to 450 - h, rounded down to even: 514 + 52 gives 398, 450 - 51 = 399 gives 398, 450 - 449 = 1
// gives 0, and h = 450 is refused. REPOS ignores y and sets the bottom to 536 on PAL (484) or 450
// on NTSC (398), ahead of PALMODE1. The plain bounds come first, so 537 rows fail with kPosition
// at y = 40 but with kCannotMove at y = 0.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, PlaceBitmapTest,
    ::testing::Values(
        PlaceCase{"BottomEdgeAccepted", 100, 52, 10, 524, 576, 2, 0, 10, 524, nullptr},
        PlaceCase{"PastBottomRefused", 100, 52, 10, 525, 576, 2, 0, 0, 0, kPosition},
        PlaceCase{"RightEdgeAccepted", 100, 52, 620, 100, 576, 2, 0, 620, 100, nullptr},
        PlaceCase{"PastRightRefused", 100, 52, 621, 100, 576, 2, 0, 0, 0, kPosition},
        PlaceCase{"WidthOneRefused", 1, 52, 0, 0, 576, 2, 0, 0, 0, kPosition},
        PlaceCase{"HeightOneRefused", 52, 1, 0, 0, 576, 2, 0, 0, 0, kPosition},
        PlaceCase{"NegativeXRefused", 52, 52, -2, 0, 576, 2, 0, 0, 0, kPosition},
        PlaceCase{"NegativeYRefused", 52, 52, 0, -2, 576, 2, 0, 0, 0, kPosition},
        PlaceCase{"NtscBottom", 100, 52, 0, 428, 480, 2, 0, 0, 428, nullptr},
        PlaceCase{"NtscPastBottom", 100, 52, 0, 429, 480, 2, 0, 0, 0, kPosition},
        PlaceCase{"PalMode1MovesUp", 262, 52, 230, 514, 576, 1, 0, 230, 398, nullptr},
        PlaceCase{"PalMode1HighEnoughStays", 262, 52, 230, 300, 576, 1, 0, 230, 300, nullptr},
        PlaceCase{"PalMode1TallMadeEven", 100, 449, 0, 100, 576, 1, 0, 0, 0, nullptr},
        PlaceCase{"PalMode1TooTall", 100, 450, 0, 100, 576, 1, 0, 0, 0, kTryPal2},
        PlaceCase{"PalMode1OnNtscMovesNothing", 100, 52, 0, 428, 480, 1, 0, 0, 428, nullptr},
        PlaceCase{"ReposPal", 100, 52, 0, 10, 576, 2, 1, 0, 484, nullptr},
        PlaceCase{"ReposPalFullHeight", 100, 536, 0, 0, 576, 2, 1, 0, 0, nullptr},
        PlaceCase{"ReposPalTooTallForFrame", 100, 537, 0, 40, 576, 2, 1, 0, 0, kPosition},
        PlaceCase{"ReposPalTooTall", 100, 537, 0, 0, 576, 2, 1, 0, 0, kCannotMove},
        PlaceCase{"ReposNtsc", 100, 52, 0, 0, 480, 2, 1, 0, 398, nullptr},
        PlaceCase{"ReposNtscTooTall", 100, 451, 0, 0, 480, 2, 1, 0, 0, kCannotMove},
        PlaceCase{"ReposWinsOverPalMode1", 100, 52, 0, 514, 576, 1, 1, 0, 484, nullptr},
        PlaceCase{"OddXMadeEven", 100, 52, 231, 100, 576, 2, 0, 230, 100, nullptr},
        PlaceCase{"OddYAfterPalMode1MadeEven", 100, 51, 0, 500, 576, 1, 0, 0, 398, nullptr},
        PlaceCase{"HugeNumbersDoNotOverflow", 1000000000, 2, 1000000000, 0, 576, 2, 0, 0, 0, kPosition}),
    [](const auto& info) { return std::string(info.param.name); });

// Only PALMODE1 on a 576-row frame changes the declared height; NTSC stays 480 and PALMODE2 keeps
// the frame height.
TEST(TrackHeight, PalMode1DeclaresFourHundredEightyRows) {
    EXPECT_EQ(track_height(576, 2), 576);
    EXPECT_EQ(track_height(480, 2), 480);
    EXPECT_EQ(track_height(576, 1), 480);
    EXPECT_EQ(track_height(480, 1), 480);
}

// --- reading a file -----------------------------------------------------------------

TEST(LoadFile, GivesTheWholeFileOrNothing) {
    testing::TempDir dir;
    testing::write_file(dir.file("three"), std::string("abc"));
    testing::write_file(dir.file("empty"), std::string());
    const auto three = load_file(dir.file("three"));
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    // An empty file is refused just like a missing one, so a successful load never yields a
    // zero-length buffer.
    EXPECT_FALSE(load_file(dir.file("empty")));
    EXPECT_FALSE(load_file(dir.file("missing")));
    EXPECT_FALSE(load_file(dir.path().string()));  // a folder is no file
}

// --- decoding -----------------------------------------------------------------------

std::optional<DecodedBitmap> decode(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr) {
    // Lets tests pass a vector and read the reason only when they ask for it; the reason is copied
    // out on success too.
    std::string e;
    auto result = decode_bitmap(bytes.data(), bytes.size(), e);
    if (error) *error = e;
    return result;
}

TEST(DecodeBitmap, ThreeByTwoKeepsFileRowOrderWithoutFilling) {
    // Top row 1 2 3, bottom row 3 0 1: rows of 4 bytes in the file, 3 bytes decoded.
    const IndexImage image{3, 2, {1, 2, 3, 3, 0, 1}};
    // Bottom row 3 0 1 comes first, then top row 1 2 3, two pixels a byte with the first in the
    // high half: 0x30, 0x11, 0x23. The second row starts in the low half of the middle byte.
    const auto bitmap = decode(make_bmp(image, testing::default_colours()));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->height, 2);
    EXPECT_EQ(bitmap->pixels, (std::vector<std::uint8_t>{0x30, 0x11, 0x23}));
}

TEST(DecodeBitmap, MatchesPackingForOddAndEvenWidths) {
    // Widths sit either side of byte and 4-byte padding boundaries and at the 720 limit; indices
    // stay below 4, so no colour mapping happens.
    for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 599, 600, 719, 720}) {
        for (int height : {1, 2, 5}) {
            const IndexImage image =
                make_image(width, height, [&](int x, int y) { return (x * 7 + y * 3 + x / 5) % 4; });
            const auto bitmap = decode(make_bmp(image, testing::default_colours()));
            ASSERT_TRUE(bitmap) << width << "x" << height;
            EXPECT_EQ(bitmap->pixels, testing::pack_bottom_up(image)) << width << "x" << height;
        }
    }
}

TEST(DecodeBitmap, CopiesTheFirstFourColourTableEntries) {
    const auto bitmap = decode(make_bmp(make_image(4, 2, [](int, int) { return 0; }),
                                        {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {99, 99, 99}}));
    ASSERT_TRUE(bitmap);
    // BMP colour entries are stored blue, green, red, reserved, so {1, 2, 3} reads 3, 2, 1, 0; the
    // fifth entry {99, 99, 99} is dropped.
    const std::array<std::uint8_t, 16> want{3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0};
    EXPECT_EQ(bitmap->colour_table, want);
}

TEST(DecodeBitmap, MapsIndicesAboveThreeToTheNearestOfTheFirstFour) {
    const std::vector<Rgb> colours = {
        {0, 0, 255}, {0, 0, 0}, {255, 255, 255}, {255, 255, 0},
        {10, 10, 10},     // 4: nearest black (1)
        {240, 240, 200},  // 5: nearest white (2)
        {250, 250, 20},   // 6: nearest yellow (3)
        {0, 0, 200},      // 7: nearest blue (0)
        {0, 0, 255},      // 8: equal to 0: index 0
        {128, 128, 128},  // 9: black 3*128^2 = 49152, white 3*127^2 = 48387: white (2)
        {255, 255, 128},  // 10: white 127^2 = 16129, yellow 128^2 = 16384: white (2)
    };
    // Each of the eleven pixels uses its own entry, so indices 4 to 10 each check one mapping.
    const IndexImage image{11, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    const auto bitmap = decode(make_bmp(image, colours));
    ASSERT_TRUE(bitmap);
    const IndexImage want{11, 1, {0, 1, 2, 3, 1, 2, 3, 0, 0, 2, 2}};
    EXPECT_EQ(bitmap->pixels, testing::pack_bottom_up(want));
}

// The converter encodes each bitmap straight from the file's bytes; it must give the RLE
// data that encoding the decoded picture gives, for rows at the very end of the file,
// odd widths with a padding nibble of any value, and indices above 3 in any row.
TEST(BitmapRows, EncodeAsTheDecodedPictureDoes) {
    // The fixed seed makes the 120 rounds the same on every run.
    std::mt19937 random(31);
    const std::vector<Rgb> colours = {{0, 0, 255}, {0, 0, 0}, {255, 255, 255}, {255, 255, 0},
                                      {10, 10, 10}, {240, 240, 200}, {250, 250, 20}, {0, 0, 200}};
    for (int round = 0; round < 120; ++round) {
        // The first 40 rounds step widths 1 to 40, the rest pick any width up to 720; heights run
        // 0 to 11, so empty pictures occur.
        const int width = round < 40 ? round + 1 : 1 + int(random() % 720);
        const int height = int(random() % 12);
        // Every third round allows indices up to 7, which must be mapped; the other rounds stay
        // within 0 to 3.
        const int top_index = round % 3 == 0 ? 8 : 4;
        const IndexImage image = make_image(width, height, [&](int, int) {
            // Two pixels in three are 0, leaving runs of transparency between scattered colours.
            return random() % 3 ? 0 : int(random() % unsigned(top_index));
        });
        std::vector<std::uint8_t> file = make_bmp(image, colours);
        // A row is ceil(w / 2) bytes padded to 4, that is (w + 7) / 8 * 4, and the file's last row
        // is the picture's top row. Byte w / 2 of that row holds the last pixel high and padding
        // low, which is set to 15 here. For w = 3 this is byte 1 of a 4-byte row.
        if (width % 2 && height > 0) file[file.size() - (std::size_t(width) + 7) / 8 * 4 + std::size_t(width) / 2] |= 0x0F;
        const std::string label = std::to_string(width) + "x" + std::to_string(height);

        // The picture as it must come out, mapped here independently of the decoder.
        IndexImage mapped = image;
        // Nearest of the first four colours by squared distance; the strict < keeps a tie on the
        // lower index.
        for (std::uint8_t& index : mapped.indices) {
            const Rgb colour = colours[index];
            long best = -1;
            for (std::uint8_t c = 0; c < 4; ++c) {
                const long dr = colour.r - colours[c].r, dg = colour.g - colours[c].g, db = colour.b - colours[c].b;
                const long distance = dr * dr + dg * dg + db * db;
                if (best < 0 || distance < best) best = distance, index = c;
            }
        }
        const auto bitmap = decode(file);
        ASSERT_TRUE(bitmap) << label;
        EXPECT_EQ(bitmap->pixels, testing::pack_bottom_up(mapped)) << label;
        const std::vector<std::uint8_t> packed = testing::pack_bottom_up(mapped);
        // The reference RLE, encoded from the picture already mapped and packed.
        const auto want = encode_xsub_rle(packed.data(), packed.size(), width, height);
        ASSERT_TRUE(want) << label;
        BitmapRows rows;
        std::string error;
        ASSERT_TRUE(rows.open(file.data(), file.size(), error)) << label << ": " << error;
        // Sized by xsub_rle_capacity for this width and height, then cut to the byte count
        // encode_xsub_fields returns.
        std::vector<std::uint8_t> got(xsub_rle_capacity(std::size_t(width), std::size_t(height)));
        std::uint16_t second_field_offset = 0;
        // Reads rows through the opened BitmapRows, writes both fields into got and sets where the
        // second field begins.
        got.resize(encode_xsub_fields(rows, std::size_t(width), std::size_t(height), got.data(), second_field_offset));
        EXPECT_EQ(got, want->data) << label;
        EXPECT_EQ(second_field_offset, want->second_field_offset) << label;
        // The streaming reader must also yield the same 16-byte colour table as the decoder.
        EXPECT_EQ(rows.colour_table(), bitmap->colour_table) << label;
    }
}

TEST(DecodeBitmap, TieGoesToTheLowerIndex) {
    // Entry 4 lies exactly between colour 1 (0,0,0) and colour 2 (0,0,200): distance 100^2 each.
    const std::vector<Rgb> colours = {{255, 0, 0}, {0, 0, 0}, {0, 0, 200}, {255, 255, 0}, {0, 0, 100}};
    const auto bitmap = decode(make_bmp(IndexImage{2, 1, {4, 4}}, colours));
    ASSERT_TRUE(bitmap);
    // Both pixels get index 1, giving the byte 0x11.
    EXPECT_EQ(bitmap->pixels, (std::vector<std::uint8_t>{0x11}));
}

// A file whose fields are changed after it is made.
struct RefusalCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* want_reason;
};

// Writes v little-endian at offset o, the order BMP header fields use; the caller keeps o + 4
// within b.
void set32(std::vector<std::uint8_t>& b, std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + i] = std::uint8_t(v >> (8 * i));
}
void set16(std::vector<std::uint8_t>& b, std::size_t o, std::uint16_t v) {
    b[o] = std::uint8_t(v);
    b[o + 1] = std::uint8_t(v >> 8);
}

TEST(DecodeBitmap, RefusesWhatItCannotReadAndNeverReadsPastTheEnd) {
    // Offsets follow the BMP layout: 10 pixel-data offset, 14 information-header size, 18 width,
    // 22 height, 26 planes, 28 bits per pixel, 30 compression. The 0xFFFFFFF0 offset and the
    // 0x7FFFFFFF row count push the arithmetic toward the 32-bit limit. A 60-byte file holds the
    // 54 header bytes but not the whole colour table, and still gets the header message.
    const std::vector<RefusalCase> cases = {
        {"wrong type", [](auto& b) { b[0] = 'X'; }, "not a BMP file"},
        {"two planes", [](auto& b) { set16(b, 26, 2); }, "2 planes, need 1"},
        {"eight bits", [](auto& b) { set16(b, 28, 8); }, "8 bits per pixel, need 4"},
        {"run-length compressed", [](auto& b) { set32(b, 30, 2); }, "compressed pixels, need uncompressed"},
        {"header of 108 bytes", [](auto& b) { set32(b, 14, 108); }, "information header of 108 bytes, need 40"},
        {"negative height", [](auto& b) { set32(b, 22, std::uint32_t(-4)); },
         "height -4 (rows stored top first), need a positive height"},
        {"width above 720", [](auto& b) { set32(b, 18, 721); }, "width 721, need 1 to 720"},
        {"negative width", [](auto& b) { set32(b, 18, std::uint32_t(-8)); }, "width -8, need 1 to 720"},
        {"pixel offset past the end", [](auto& b) { set32(b, 10, std::uint32_t(b.size() + 1)); },
         "pixel rows reach past the end of the file"},
        {"huge pixel offset", [](auto& b) { set32(b, 10, 0xFFFFFFF0u); },
         "pixel rows reach past the end of the file"},
        {"last row cut short", [](auto& b) { b.pop_back(); }, "pixel rows reach past the end of the file"},
        {"more rows than the file holds", [](auto& b) { set32(b, 22, 0x7FFFFFFF); },
         "pixel rows reach past the end of the file"},
        {"shorter than the colour table", [](auto& b) { b.resize(60); }, "file too short for a bitmap header"},
        {"empty", [](auto& b) { b.clear(); }, "file too short for a bitmap header"},
    };
    // Twenty pixels make 10 bytes padded to 12 per row, over four rows; each case damages a fresh
    // copy.
    const IndexImage image = make_image(20, 4, [](int x, int) { return x % 4; });
    for (const RefusalCase& c : cases) {
        std::vector<std::uint8_t> bytes = make_bmp(image, testing::default_colours());
        c.damage(bytes);
        // An exact-size copy lets AddressSanitizer catch any read past the bytes.
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        std::string reason;
        EXPECT_FALSE(decode(exact, &reason)) << c.name;
        EXPECT_EQ(reason, c.want_reason) << c.name;
    }
}

TEST(DecodeBitmap, RefusesAnIndexWhoseColourTableEntryIsNotInTheFile) {
    // Index 15's entry would sit at 54 + 60; a file with pixels at offset 70 and only
    // 4 table entries ends before it.
    std::vector<std::uint8_t> bytes = make_bmp(IndexImage{2, 1, {15, 0}}, testing::default_colours());
    // Keeps the 54 header bytes and the first four 4-byte table entries (70 bytes), then appends
    // the single 4-byte pixel row, whose first byte is 0xF0. The result is 74 bytes, well short of
    // entry 15 at byte 114.
    std::vector<std::uint8_t> small(bytes.begin(), bytes.begin() + 70);
    small.insert(small.end(), bytes.end() - 4, bytes.end());
    // Points the pixel-data offset at the appended row.
    set32(small, 10, 70);
    std::string reason;
    EXPECT_FALSE(decode(small, &reason));
    EXPECT_EQ(reason, "pixel index 15 has no colour-table entry");
}

TEST(DecodeBitmap, HeightZeroIsAnEmptyPictureWidthZeroIsRefused) {
    // Five columns by no rows is a valid, empty picture.
    const auto flat = decode(make_bmp(make_image(5, 0, [](int, int) { return 0; }), testing::default_colours()));
    ASSERT_TRUE(flat);
    EXPECT_TRUE(flat->pixels.empty());
    // Without this refusal a header could declare two billion rows of no pixels.
    std::string reason;
    EXPECT_FALSE(decode(make_bmp(make_image(0, 3, [](int, int) { return 0; }), testing::default_colours()), &reason));
    EXPECT_EQ(reason, "width 0, need 1 to 720");
}

// --- packet palette -----------------------------------------------------------------

TEST(MakePacketPalette, ReordersToRgbAndBlackensTheSrt2supColour) {
    // Entries stored blue, green, red, reserved become 12 bytes of red, green, blue for entries 0
    // to 3.
    const std::array<std::uint8_t, 16> table{16, 32, 48, 0,  1, 2, 3, 0,  4, 5, 6, 0,  7, 8, 9, 0};
    const std::array<std::uint8_t, 12> plain{48, 32, 16, 3, 2, 1, 6, 5, 4, 9, 8, 7};
    EXPECT_EQ(make_packet_palette(table, 0), plain);
    for (int mode = 1; mode <= 4; ++mode) {
        std::array<std::uint8_t, 12> want = plain;
        // SRT2SUP mode n blackens entry n - 1; for example, mode 2 zeroes bytes 3 to 5.
        want[3 * (mode - 1)] = want[3 * (mode - 1) + 1] = want[3 * (mode - 1) + 2] = 0;
        EXPECT_EQ(make_packet_palette(table, mode), want) << "SRT2SUP" << mode;
    }
}

}  // namespace
}  // namespace ferlin::converter

/*
 * Pins the TrackStyle defaults and the option tables the style page offers: font style names with
 * their bit flags, charset names with their numeric codes, the lists of font sizes and outline
 * widths, the margin and line-gap ranges, and colour parsing. Table order is checked as well as
 * content. Style and charset names match only in their exact case, while colour names match in any
 * case.
 */
#include "render/track_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ferlin::render;

TEST(TrackStyle, DefaultsAreThoseOfAFreshPage) {
  const TrackStyle style;
  EXPECT_EQ(style.FontName, "Arial");
  EXPECT_EQ(style.FontSize, 22);
  EXPECT_EQ(style.FontStyle, 0u);
  EXPECT_EQ(style.Charset, 1);
  EXPECT_EQ(CharsetName(style.Charset), "DEFAULT");
  EXPECT_EQ(style.TextColor, (Rgb{255, 255, 255}));
  EXPECT_EQ(style.OutlineColor, (Rgb{0, 0, 0}));
  EXPECT_EQ(style.OutlineWidth, 2);
  EXPECT_EQ(style.BottomMargin, 10);
  EXPECT_EQ(style.LineGap, -4);
}

// The bits are Bold 1, Italic 2, Underline 4 and StrikeOut 8, and each combined name is the sum of
// its parts, e.g. Bold+It+Und is 1+2+4 = 7. The table follows page order, not bit order.
TEST(TrackStyle, StyleNamesInPageOrderWithTheirBits) {
  const std::vector<std::pair<std::string, unsigned>> expected = {
      {"Normal", 0}, {"Bold", 1},        {"Italic", 2},       {"Underline", 4}, {"Bold+Italic", 3},
      {"Bold+Under", 5}, {"Bold+It+Und", 7}, {"Italic+Under", 6}, {"StrikeOut", 8}};
  ASSERT_EQ(kFontStyles.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(kFontStyles[i].Name, expected[i].first);
    EXPECT_EQ(FontStyleFromName(expected[i].first), expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(FontStyleFromName("bold"), std::nullopt);
  EXPECT_EQ(FontStyleFromName(""), std::nullopt);
}

// Checks the mapping both ways: name to code through CharsetFromName and code back to name through
// CharsetName. A code with no entry, such as 3, gives an empty name.
TEST(TrackStyle, CharsetNamesInPageOrderWithTheirCodes) {
  const std::vector<std::pair<std::string, int>> expected = {
      {"ANSI", 0},      {"ARABIC", 178}, {"BALTIC", 186},  {"CHINESEBIG5", 136}, {"DEFAULT", 1},
      {"EASTEUROPE", 238}, {"GB2312", 134}, {"GREEK", 161},   {"HANGEUL", 129},     {"HEBREW", 177},
      {"JOHAB", 130},   {"MAC", 77},     {"OEM", 255},     {"RUSSIAN", 204},     {"SHIFTJIS", 128},
      {"SYMBOL", 2},    {"THAI", 222},   {"TURKISH", 162}};
  ASSERT_EQ(kCharsets.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(kCharsets[i].Name, expected[i].first);
    EXPECT_EQ(CharsetFromName(expected[i].first), expected[i].second) << expected[i].first;
    EXPECT_EQ(CharsetName(static_cast<std::uint8_t>(expected[i].second)), expected[i].first);
  }
  EXPECT_EQ(CharsetFromName("Default"), std::nullopt);
  EXPECT_EQ(CharsetName(3), "");
}

TEST(TrackStyle, PageListsOfNumbers) {
  EXPECT_EQ(std::vector<int>(kFontSizes.begin(), kFontSizes.end()),
            (std::vector<int>{10, 12, 14, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 32, 36, 38, 40, 42, 44, 48}));
  EXPECT_EQ(std::vector<int>(kOutlineWidths.begin(), kOutlineWidths.end()), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(kBottomMarginMin, 0);
  EXPECT_EQ(kBottomMarginMax, 500);
  EXPECT_EQ(kLineGapMin, -14);
  EXPECT_EQ(kLineGapMax, 10);
}

// ColorFromText accepts a table name in any letter case, or '#' followed by exactly six hex digits
// in either case, e.g. "#FF9600" gives 255, 150, 0. Short hex, a missing '#', non-hex digits,
// empty text and a name outside the table all give nullopt.
TEST(TrackStyle, ColoursByNameOrHex) {
  struct Case {
    const char* text;
    std::optional<Rgb> colour;
  } cases[] = {
      {"White", Rgb{255, 255, 255}}, {"black", Rgb{0, 0, 0}},      {"YELLOW", Rgb{255, 255, 0}},
      {"Maroon", Rgb{128, 0, 0}},    {"Silver", Rgb{192, 192, 192}}, {"#FF9600", Rgb{255, 150, 0}},
      {"#3c3c3c", Rgb{60, 60, 60}},  {"Blue", std::nullopt},       {"#FFF", std::nullopt},
      {"FF9600", std::nullopt},      {"#GG0000", std::nullopt},    {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorFromText(c.text), c.colour) << c.text;
}

// Each of the fifteen names must parse back to its own colour, so the name table and ColorFromText
// cannot drift apart.
TEST(TrackStyle, FifteenStandardColoursLeaveOutPureBlue) {
  ASSERT_EQ(kStandardColors.size(), 15u);
  for (const NamedColor& c : kStandardColors) {
    EXPECT_NE(c.Color, (Rgb{0, 0, 255})) << c.Name;
    EXPECT_EQ(ColorFromText(c.Name), c.Color);
  }
}

}  // namespace

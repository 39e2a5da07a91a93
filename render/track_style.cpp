/*
 * Holds the fixed tables the header declares and the lookups that turn a page's text choices into
 * style values. FontStyleFromName and CharsetFromName scan their tables in order for an exact,
 * case-sensitive name, and CharsetName scans the other way, by code. ColorFromText tries the
 * colour names first, ignoring case, and only then parses "#RRGGBB". Each lookup reports a miss as
 * nullopt or an empty view rather than throwing.
 */
#include "render/track_style.h"

#include <algorithm>
#include <cctype>

namespace ferlin::render {

// Each entry is an OR of FontStyleBit values; "Normal" is the empty set 0, so a found 0 is a valid
// style and differs from nullopt.
const std::array<NamedStyle, 9> kFontStyles = {{
    {"Normal", 0},
    {"Bold", FontBold},
    {"Italic", FontItalic},
    {"Underline", FontUnderline},
    {"Bold+Italic", FontBold | FontItalic},
    {"Bold+Under", FontBold | FontUnderline},
    {"Bold+It+Und", FontBold | FontItalic | FontUnderline},
    {"Italic+Under", FontItalic | FontUnderline},
    {"StrikeOut", FontStrikeOut},
}};

// The eighteen codes are all distinct, so CharsetName's reverse scan finds at most one name per
// code.
const std::array<NamedCharset, 18> kCharsets = {{
    {"ANSI", 0},        {"ARABIC", 178}, {"BALTIC", 186}, {"CHINESEBIG5", 136}, {"DEFAULT", 1},
    {"EASTEUROPE", 238}, {"GB2312", 134}, {"GREEK", 161}, {"HANGEUL", 129},     {"HEBREW", 177},
    {"JOHAB", 130},     {"MAC", 77},     {"OEM", 255},    {"RUSSIAN", 204},     {"SHIFTJIS", 128},
    {"SYMBOL", 2},      {"THAI", 222},   {"TURKISH", 162},
}};

const std::array<int, 21> kFontSizes = {10, 12, 14, 16, 18, 19, 20, 21, 22, 23, 24,
                                        25, 26, 28, 32, 36, 38, 40, 42, 44, 48};

const std::array<int, 4> kOutlineWidths = {1, 2, 3, 4};

const std::array<NamedColor, 15> kStandardColors = {{
    {"Black", {0, 0, 0}},
    {"Maroon", {128, 0, 0}},
    {"Green", {0, 128, 0}},
    {"Olive", {128, 128, 0}},
    {"Navy", {0, 0, 128}},
    {"Purple", {128, 0, 128}},
    {"Teal", {0, 128, 128}},
    {"Gray", {128, 128, 128}},
    {"Silver", {192, 192, 192}},
    {"Red", {255, 0, 0}},
    {"Lime", {0, 255, 0}},
    {"Yellow", {255, 255, 0}},
    {"Fuchsia", {255, 0, 255}},
    {"Aqua", {0, 255, 255}},
    {"White", {255, 255, 255}},
}};

std::optional<unsigned> FontStyleFromName(std::string_view name) {
  for (const NamedStyle& s : kFontStyles)
    if (s.Name == name) return s.Style;
  return std::nullopt;
}

std::optional<std::uint8_t> CharsetFromName(std::string_view name) {
  for (const NamedCharset& c : kCharsets)
    if (c.Name == name) return c.Code;
  return std::nullopt;
}

// A code not in the table, for example 3, yields an empty view, which callers must read as
// unknown.
std::string_view CharsetName(std::uint8_t code) {
  for (const NamedCharset& c : kCharsets)
    if (c.Code == code) return c.Name;
  return {};
}

namespace {
// std::ranges::equal also compares lengths, so "Red" against "Reds" is false; the cast to unsigned
// char keeps tolower defined for bytes above 127.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Names win over hex, so "white" and "WHITE" both give {255,255,255}; "#1A2b3C" gives {26,43,60},
// while "#12345" (six characters) or "#12G456" give nullopt.
std::optional<Rgb> ColorFromText(std::string_view text) {
  for (const NamedColor& c : kStandardColors)
    if (EqualsIgnoringCase(c.Name, text)) return c.Color;
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(text[1 + 2 * i]);
    const int lo = HexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Two hex digits give at most 15*16+15 = 255, so the byte never overflows.
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

}  // namespace ferlin::render

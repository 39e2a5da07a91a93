// A subtitle track's look (font, colours, outline, position) and the fixed tables that turn
// a page's choices (names, sizes, colours) into those values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferlin::render {

/// A colour as red, green and blue bytes.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

/// Font style bits; a style set is an OR of them.
enum FontStyleBit : unsigned {
  FontBold = 1,
  FontItalic = 2,
  FontUnderline = 4,
  FontStrikeOut = 8,
};

/// Windows character-set codes used by `TrackStyle::Charset`.
inline constexpr std::uint8_t kCharsetDefault = 1;

/// The rendering settings of one track, as read from its page at the moment of use.
/// The defaults are those of a fresh page.
struct TrackStyle {
  std::string FontName = "Arial";     ///< face name (UTF-8)
  int FontSize = 22;                  ///< points; pixel height is round(points x 96 / 72)
  unsigned FontStyle = 0;             ///< OR of FontStyleBit values
  std::uint8_t Charset = kCharsetDefault;  ///< Windows character-set code (see kCharsets)
  Rgb TextColor{255, 255, 255};
  Rgb OutlineColor{0, 0, 0};
  int OutlineWidth = 2;               ///< pixels, 1 to 4
  int BottomMargin = 10;              ///< pixels between bitmap bottom and frame bottom, 0 to 500
  int LineGap = -4;                   ///< pixels added between line 1 and line 2, -14 to 10

  bool operator==(const TrackStyle&) const = default;
};

/// A named entry of a fixed table.
struct NamedStyle {
  std::string_view Name;
  unsigned Style;
};
struct NamedCharset {
  std::string_view Name;
  std::uint8_t Code;
};
struct NamedColor {
  std::string_view Name;
  Rgb Color;
};

/// The nine style names in the page's order ("Normal", "Bold", "Italic", "Underline",
/// "Bold+Italic", "Bold+Under", "Bold+It+Und", "Italic+Under", "StrikeOut").
extern const std::array<NamedStyle, 9> kFontStyles;

/// The eighteen character-set names in the page's order ("ANSI" ... "TURKISH").
extern const std::array<NamedCharset, 18> kCharsets;

/// Font sizes in points, in the page's order (10 ... 48).
extern const std::array<int, 21> kFontSizes;

/// Outline widths in pixels, in the page's order.
extern const std::array<int, 4> kOutlineWidths;

/// Ranges of the two position settings.
inline constexpr int kBottomMarginMin = 0;
inline constexpr int kBottomMarginMax = 500;
inline constexpr int kLineGapMin = -14;
inline constexpr int kLineGapMax = 10;

/// The fifteen standard colours the colour boxes offer (the 16 standard colours without
/// pure blue, the bitmap background), in standard-colour order: "Black", "Maroon",
/// "Green", "Olive", "Navy", "Purple", "Teal", "Gray", "Silver", "Red", "Lime", "Yellow",
/// "Fuchsia", "Aqua", "White".
extern const std::array<NamedColor, 15> kStandardColors;

/// The style set for a style name of kFontStyles (exact, case-sensitive); nullopt otherwise.
std::optional<unsigned> FontStyleFromName(std::string_view name);

/// The character-set code for a name of kCharsets (exact, case-sensitive); nullopt otherwise.
std::optional<std::uint8_t> CharsetFromName(std::string_view name);

/// The name of a character-set code, or an empty view for a code not in kCharsets.
std::string_view CharsetName(std::uint8_t code);

/// A colour given as a standard colour name (case-insensitive, from kStandardColors) or as
/// "#RRGGBB" (hex digits); nullopt for anything else.
std::optional<Rgb> ColorFromText(std::string_view text);

}  // namespace ferlin::render

// Measuring subtitle text and rendering one entry into its four-colour subtitle bitmap.
//
// Everything here draws with QtGui, so a QGuiApplication must exist before the first call
// (the headless command and the tests create one on the "offscreen" platform).
#pragma once

#include "render/track_style.h"

#include <QFont>
#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferlin::render {

/// Frame heights of the two video standards (the frame is always 720 pixels wide).
inline constexpr int kFrameWidth = 720;
inline constexpr int kPalFrameHeight = 576;
inline constexpr int kNtscFrameHeight = 480;

/// The largest picture side RenderSubtitleBitmap makes; a larger one is refused with an error.
inline constexpr int kMaxPictureSide = 16384;

/// Width and height of a line of text in pixels.
struct TextSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TextSize&) const = default;
};

/// The font of a style: face `FontName`, pixel size round(FontSize x 96 / 72), the bits of
/// `FontStyle`, antialiasing off. A face that is not installed is replaced by the
/// system's nearest match.
QFont MakeFont(const TrackStyle& style);

/// Measures one line of 8-bit text (decoded in `style.Charset`) in the style's font, as a
/// single line: width = advance width of exactly what is drawn ("&" counts as itself,
/// tabs go to stops every eight average character widths), height = ascent + descent.
/// An empty text measures as one space. Only the font fields of `style` are used.
TextSize MeasureText(std::string_view text, const TrackStyle& style);

/// The result of RenderSubtitleBitmap.
struct RenderResult {
  bool Ok = true;        ///< false when the bitmap file could not be written
  std::string Error;     ///< the reason, for the caller's error report, when !Ok
  int W = 0;             ///< picture width (even)
  int H = 0;             ///< picture height (may be odd)
  int BitmapLeft = 0;    ///< left edge relative to the 720-pixel frame (even)
  int BitmapTop = 0;     ///< top edge relative to the frame (even; negative when above it)
  QImage Picture;        ///< W x H preview picture (RGB32): full colour, or the reduced
                         ///< palette picture after a save
  std::string BitmapPath;  ///< the file written when saving, else empty
};

/// Renders an entry's first two lines (`Line2` may be empty) in `style` (font, colours,
/// outline width, bottom margin, line gap) as a blue picture with outlined, centred text,
/// placed for a frame `frameHeight` high (576 PAL, 480 NTSC).
/// With `save`, the picture is reduced to the four-colour output palette and written as a
/// 4-bit BMP named "Converted" + `numberText` + ".bmp" in `outputFolder` (the track's
/// work folder, which must exist; a file of that name is replaced). `numberText` is the
/// entry number as the job formats it ("00001") and must not contain "/".
/// Geometry and picture are filled in even when the write fails (Ok false, Error set). A
/// picture wider or higher than kMaxPictureSide is not made: Ok false, Error set, geometry
/// filled in, Picture null, nothing written.
RenderResult RenderSubtitleBitmap(std::string_view Line1, std::string_view Line2, const TrackStyle& style,
                                  int frameHeight, std::string_view numberText, bool save,
                                  const std::string& outputFolder);

// ---- Building blocks, exposed for tests and benchmarks ----

/// Draws one line of 8-bit text with the top left of its character cell at (x, y)
/// (baseline one ascent below), in one colour, without antialiasing and without filling
/// the background; what falls outside `image` is clipped.
void DrawTextLine(QImage& image, int x, int y, std::string_view text, const TrackStyle& style, Rgb color);

/// The 16 standard colours of the first reduction step.
extern const std::array<Rgb, 16> kStandardPalette;

/// The 16-entry output palette of a style: blue, OutlineColor, TextColor, yellow, 12 x black.
std::array<Rgb, 16> OutputPalette(const TrackStyle& style);

/// Index of the colour of `table` nearest to `c` (squared RGB distance, lower index wins ties).
int NearestColorIndex(Rgb c, const std::array<Rgb, 16>& table);

/// The two-step reduction of one picture: each pixel to the nearest standard colour, then to
/// the index of the nearest entry of `palette`. Returns W x H indices, row by row, top first.
std::vector<std::uint8_t> ReduceToPalette(const QImage& picture, const std::array<Rgb, 16>& palette);

/// The bytes of a 4-bit BMP file of `width` x `height` palette indices (row by row, top
/// first) with the 16-entry colour table `palette`.
std::vector<std::uint8_t> EncodeBmp4(int width, int height, const std::vector<std::uint8_t>& indices,
                                     const std::array<Rgb, 16>& palette);

}  // namespace ferlin::render

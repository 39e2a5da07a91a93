#include "render/bitmap_renderer.h"

#include "render/charset.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace ferlin::render {

const std::array<Rgb, 16> kStandardPalette = {{
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},     {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},     {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

namespace {

constexpr Rgb kBackground{0, 0, 255};
constexpr Rgb kFourthColor{255, 255, 0};

int RoundUpToEven(int a) { return a % 2 != 0 ? a + 1 : a; }

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// One line of text laid out once, so that measuring and drawing use the same glyphs and
// positions: what is measured is exactly what is drawn ("&" is an ordinary character and
// tabs stop every eight average character widths in both).
class PreparedLine {
 public:
  PreparedLine(const QString& text, const QFont& font) : layout_(text, font), metrics_(font) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Left-to-right paragraph, as the text was drawn before: right-to-left runs inside it
    // (Arabic, Hebrew) are reversed and shaped, and the line starts at its left edge.
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTabStopDistance(8 * QFontMetricsF(font).averageCharWidth());
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);
    layout_.beginLayout();
    QTextLine line = layout_.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout_.endLayout();
  }

  int Width() {
    const QTextLine line = layout_.lineAt(0);
    return line.isValid() ? qCeil(line.horizontalAdvance() - 1e-6) : 0;
  }
  int Height() const { return metrics_.ascent() + metrics_.descent(); }
  int Ascent() const { return metrics_.ascent(); }

  // Draws with the top left of the character cell at (x, y): the baseline lies one ascent of
  // the style's font below y, also when a fallback font made the laid-out line taller.
  void Draw(QPainter& painter, int x, int y) {
    const QTextLine line = layout_.lineAt(0);
    if (!line.isValid() || layout_.text().isEmpty()) return;
    layout_.draw(&painter, QPointF(x, y + Ascent() - line.ascent()));
  }

 private:
  QTextLayout layout_;
  QFontMetrics metrics_;
};

std::unique_ptr<PreparedLine> Prepare(std::string_view text, const TrackStyle& style, const QFont& font) {
  return std::make_unique<PreparedLine>(DecodeText(text, style.Charset), font);
}

void DrawPrepared(QImage& image, int x, int y, PreparedLine& line, Rgb color) {
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setPen(ToQColor(color));
  line.Draw(painter, x, y);
}

// The pixels a line covers when drawn with its cell at (0, 0), cropped to the pixels it sets:
// the mask's top left lies at (left, top) relative to the cell, which may be negative for
// glyph parts outside the cell (italic overhang, marks above the ascent or below the
// descent).
struct TextMask {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;  // 1 where the text sets a pixel
};

TextMask MaskOf(PreparedLine& line) {
  // Drawn with a margin on every side so that nothing of the text is clipped.
  const int pad = line.Height() + 8;
  QImage image(line.Width() + 2 * pad, line.Height() + 2 * pad, QImage::Format_RGB32);
  image.fill(Qt::black);
  DrawPrepared(image, pad, pad, line, Rgb{255, 255, 255});
  const int imageWidth = image.width();
  const int imageHeight = image.height();
  int x0 = imageWidth, x1 = -1, y0 = imageHeight, y1 = -1;
  for (int y = 0; y < imageHeight; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < imageWidth; ++x)
      if ((row[x] & 0xFFFFFF) != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = y;
      }
  }
  TextMask mask;
  if (x1 < 0) return mask;  // nothing drawn (an empty line, or only spaces)
  mask.left = x0 - pad;
  mask.top = y0 - pad;
  mask.width = x1 - x0 + 1;
  mask.height = y1 - y0 + 1;
  mask.bits.resize(static_cast<std::size_t>(mask.width) * mask.height);
  for (int y = 0; y < mask.height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y0 + y)) + x0;
    for (int x = 0; x < mask.width; ++x)
      mask.bits[static_cast<std::size_t>(y) * mask.width + x] = (row[x] & 0xFFFFFF) != 0;
  }
  return mask;
}

// The union of the mask shifted by every (dx, dy) with 0 <= dx, dy <= 2w: the same pixels
// as drawing the text (2w + 1)^2 times, computed as a separable dilation (a row pass, then
// a column pass). The result is 2w larger in each direction, with the same origin.
TextMask Dilate(const TextMask& mask, int w) {
  const int reach = 2 * w;
  TextMask out;
  if (mask.width == 0) return out;
  out.left = mask.left;
  out.top = mask.top;
  out.width = mask.width + reach;
  out.height = mask.height + reach;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(out.width) * mask.height, 0);
  for (int y = 0; y < mask.height; ++y) {
    const std::uint8_t* src = &mask.bits[static_cast<std::size_t>(y) * mask.width];
    std::uint8_t* dst = &rows[static_cast<std::size_t>(y) * out.width];
    for (int x = 0; x < mask.width; ++x)
      if (src[x]) std::fill(dst + x, dst + x + reach + 1, std::uint8_t{1});
  }
  out.bits.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  for (int y = 0; y < mask.height; ++y) {
    const std::uint8_t* src = &rows[static_cast<std::size_t>(y) * out.width];
    for (int dy = 0; dy <= reach; ++dy) {
      std::uint8_t* dst = &out.bits[static_cast<std::size_t>(y + dy) * out.width];
      for (int x = 0; x < out.width; ++x) dst[x] |= src[x];
    }
  }
  return out;
}

// Paints the set pixels of `mask` into `image` with the line's cell at (x, y), clipped to the
// image.
void Paint(QImage& image, const TextMask& mask, int x, int y, Rgb color) {
  const QRgb value = qRgb(color.r, color.g, color.b);
  const int left = x + mask.left;
  const int top = y + mask.top;
  const int x0 = std::max(0, -left);
  const int x1 = std::min(mask.width, image.width() - left);
  for (int my = std::max(0, -top); my < mask.height && top + my < image.height(); ++my) {
    const std::uint8_t* src = &mask.bits[static_cast<std::size_t>(my) * mask.width];
    QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(top + my)) + left;
    for (int mx = x0; mx < x1; ++mx)
      if (src[mx]) dst[mx] = value;
  }
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Writes the file under a temporary name beside it and renames it into place, so that a
// failed write never leaves a partial bitmap under the real name.
bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                        std::string& error) {
  std::filesystem::path temp = path;
  temp += ".part";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    error = "Cannot create file \"" + path.string() + "\": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int savedErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = "Cannot write file \"" + path.string() + "\": " + std::strerror(written ? errno : savedErrno);
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "Cannot create file \"" + path.string() + "\": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

QFont MakeFont(const TrackStyle& style) {
  QFont font(QString::fromStdString(style.FontName));
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.FontSize * 96.0 / 72.0))));
  font.setBold((style.FontStyle & FontBold) != 0);
  font.setItalic((style.FontStyle & FontItalic) != 0);
  font.setUnderline((style.FontStyle & FontUnderline) != 0);
  font.setStrikeOut((style.FontStyle & FontStrikeOut) != 0);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  return font;
}

TextSize MeasureText(std::string_view text, const TrackStyle& style) {
  const QFont font = MakeFont(style);
  PreparedLine line(text.empty() ? QStringLiteral(" ") : DecodeText(text, style.Charset), font);
  return {line.Width(), line.Height()};
}

void DrawTextLine(QImage& image, int x, int y, std::string_view text, const TrackStyle& style, Rgb color) {
  const QFont font = MakeFont(style);
  auto line = Prepare(text, style, font);
  DrawPrepared(image, x, y, *line, color);
}

std::array<Rgb, 16> OutputPalette(const TrackStyle& style) {
  std::array<Rgb, 16> palette{};  // entries 4 to 15 stay black
  palette[0] = kBackground;
  palette[1] = style.OutlineColor;
  palette[2] = style.TextColor;
  palette[3] = kFourthColor;
  return palette;
}

int NearestColorIndex(Rgb c, const std::array<Rgb, 16>& table) {
  int best = 0;
  int bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const int dr = c.r - table[i].r, dg = c.g - table[i].g, db = c.b - table[i].b;
    const int distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {  // strict: the lower index wins ties
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<std::uint8_t> ReduceToPalette(const QImage& picture, const std::array<Rgb, 16>& palette) {
  // Every pixel is first pulled to a standard colour, so only 16 second steps exist.
  std::array<std::uint8_t, 16> outputOf{};
  for (int i = 0; i < 16; ++i) outputOf[i] = static_cast<std::uint8_t>(NearestColorIndex(kStandardPalette[i], palette));
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(rgb.width()) * rgb.height());
  QRgb lastPixel = 0;
  std::uint8_t lastIndex = outputOf[NearestColorIndex(Rgb{0, 0, 0}, kStandardPalette)];
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb pixel = row[x] & 0xFFFFFF;
      if (pixel != lastPixel) {
        const Rgb c{static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
                    static_cast<std::uint8_t>(qBlue(pixel))};
        lastIndex = outputOf[NearestColorIndex(c, kStandardPalette)];
        lastPixel = pixel;
      }
      indices[static_cast<std::size_t>(y) * rgb.width() + x] = lastIndex;
    }
  }
  return indices;
}

std::vector<std::uint8_t> EncodeBmp4(int width, int height, const std::vector<std::uint8_t>& indices,
                                     const std::array<Rgb, 16>& palette) {
  const std::uint32_t rowSize = ((static_cast<std::uint32_t>(width) * 4 + 31) / 32) * 4;
  const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> out;
  out.reserve(118 + imageSize);
  out.push_back('B');
  out.push_back('M');
  PutLe(out, 118 + imageSize, 4);  // file size
  PutLe(out, 0, 4);                // reserved
  PutLe(out, 118, 4);              // offset of the pixel data
  PutLe(out, 40, 4);               // header size
  PutLe(out, static_cast<std::uint32_t>(width), 4);
  PutLe(out, static_cast<std::uint32_t>(height), 4);  // positive: bottom row first
  PutLe(out, 1, 2);                // planes
  PutLe(out, 4, 2);                // bits per pixel
  PutLe(out, 0, 4);                // compression: none
  PutLe(out, imageSize, 4);        // image size
  PutLe(out, 0, 4);                // horizontal resolution
  PutLe(out, 0, 4);                // vertical resolution
  PutLe(out, 16, 4);               // colours used
  PutLe(out, 0, 4);                // important colours
  for (const Rgb& c : palette) {   // colour table: blue, green, red, 0
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t rowStart = out.size();
    const std::uint8_t* src = &indices[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; x += 2) {
      const std::uint8_t left = src[x] & 0x0F;
      const std::uint8_t right = x + 1 < width ? (src[x + 1] & 0x0F) : 0;
      out.push_back(static_cast<std::uint8_t>(left << 4 | right));
    }
    out.resize(rowStart + rowSize, 0);  // zero padding to a multiple of 4 bytes
  }
  return out;
}

RenderResult RenderSubtitleBitmap(std::string_view Line1, std::string_view Line2, const TrackStyle& style,
                                  int frameHeight, std::string_view numberText, bool save,
                                  const std::string& outputFolder) {
  RenderResult result;
  const int w = std::clamp(style.OutlineWidth, 1, 4);
  const QFont font = MakeFont(style);

  // An empty first line still measures as one space, so it keeps a line-high band.
  auto line1 = Prepare(Line1, style, font);
  auto line2 = Prepare(Line2, style, font);
  const TextSize size1 = Line1.empty() ? MeasureText(Line1, style) : TextSize{line1->Width(), line1->Height()};
  const int w1 = RoundUpToEven(size1.Width);
  const int h1 = RoundUpToEven(size1.Height);
  int w2 = 0, h2 = 0;
  if (!Line2.empty()) {
    w2 = RoundUpToEven(line2->Width());
    h2 = RoundUpToEven(line2->Height());
  }

  // The widest line's outline reaches 2w columns past the end of its text, and the line
  // starts half the side margin in; a margin of 10 holds that for widths 1 and 2, wider
  // outlines get just the extra columns they need (4w in all) so none is cut off.
  const int sideMargin = std::max(10, 4 * w);
  result.W = std::max(w1, w2) + sideMargin;
  result.H = Line2.empty() ? h1 + 10 : h1 + style.LineGap + h2 + 10;
  result.H = std::max(result.H, 1);
  result.BitmapLeft = RoundUpToEven((kFrameWidth - result.W) / 2);
  result.BitmapTop = RoundUpToEven(frameHeight - result.H - style.BottomMargin);

  // A line thousands of characters long (a damaged file) must not turn into a picture of
  // gigabytes; BMP sizes this large mean nothing to a player either.
  if (result.W > kMaxPictureSide || result.H > kMaxPictureSide) {
    result.Ok = false;
    result.Error = "The subtitle picture would be " + std::to_string(result.W) + " x " + std::to_string(result.H) +
                   " pixels, larger than " + std::to_string(kMaxPictureSide) + " x " +
                   std::to_string(kMaxPictureSide);
    return result;
  }
  QImage picture(result.W, result.H, QImage::Format_RGB32);
  if (picture.isNull()) {
    result.Ok = false;
    result.Error = "Not enough memory for a subtitle picture of " + std::to_string(result.W) + " x " +
                   std::to_string(result.H) + " pixels";
    return result;
  }
  picture.fill(ToQColor(kBackground));
  const int x1 = (result.W - w1) / 2;
  const int x2 = (result.W - w2) / 2;
  const int y2 = h1 + style.LineGap;
  // Order matters where the lines come close: line 2's outline covers line 1's text.
  const TextMask mask1 = MaskOf(*line1);
  Paint(picture, Dilate(mask1, w), x1, 0, style.OutlineColor);
  Paint(picture, mask1, x1 + w, w, style.TextColor);
  if (!Line2.empty()) {
    const TextMask mask2 = MaskOf(*line2);
    Paint(picture, Dilate(mask2, w), x2, y2, style.OutlineColor);
    Paint(picture, mask2, x2 + w, y2 + w, style.TextColor);
  }
  result.Picture = picture;
  if (!save) return result;

  const std::array<Rgb, 16> palette = OutputPalette(style);
  const std::vector<std::uint8_t> indices = ReduceToPalette(picture, palette);
  for (int y = 0; y < result.H; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(result.Picture.scanLine(y));
    for (int x = 0; x < result.W; ++x) {
      const Rgb& c = palette[indices[static_cast<std::size_t>(y) * result.W + x]];
      row[x] = qRgb(c.r, c.g, c.b);
    }
  }
  if (numberText.find('/') != std::string_view::npos || numberText.find('\0') != std::string_view::npos) {
    result.Ok = false;
    result.Error = "Invalid bitmap number \"" + std::string(numberText) + "\"";
    return result;
  }
  const std::filesystem::path path =
      std::filesystem::path(outputFolder) / ("Converted" + std::string(numberText) + ".bmp");
  std::string error;
  if (!WriteFileReplacing(path, EncodeBmp4(result.W, result.H, indices, palette), error)) {
    result.Ok = false;
    result.Error = error;
    return result;
  }
  result.BitmapPath = path.string();
  return result;
}

}  // namespace ferlin::render

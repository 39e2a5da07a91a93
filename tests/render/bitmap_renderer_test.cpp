/*
 * Tests the subtitle bitmap renderer from the font to the file on disk. MakeFont and MeasureText
 * size each line. RenderSubtitleBitmap lays out one or two lines, adds the outline and an
 * even-aligned placement, and when the save flag is set reduces the picture to a 16-entry palette
 * and writes it as a 4-bit BMP named from the subtitle number. The outline is checked against
 * ReferencePicture, which draws each line (2w + 1)^2 times literally. Other tests check charset
 * decoding and shaping, the nearest-colour rules, the BMP bytes, failures reported as values, and
 * an outside decode by FFmpeg. Tests that write files get their own folder each.
 */
#include "render/bitmap_renderer.h"
#include "render/charset.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ferlin::render;

namespace {

// Adds 1 to odd values, so negative odd values move towards zero: RoundUpToEven(5) is 6 and
// RoundUpToEven(-3) is -2, because -3 % 2 is -1 in C++.
int RoundUpToEven(int a) { return a % 2 != 0 ? a + 1 : a; }

// Opaque pure blue in ARGB, the background of every picture.
constexpr QRgb kBlue = 0xFF0000FF;

// qRgb sets alpha to 255, so results compare directly with pixels forced opaque.
QRgb ToQRgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

// The picture as the drawing steps describe it, drawn literally: fill blue, then each line's
// outline by drawing the text at every offset 0..2w in both directions ((2w + 1)^2 drawings),
// then its text at (x + w, y + w). `canvasWidth` may exceed W to see what falls outside.
QImage ReferencePicture(const std::string& l1, const std::string& l2, const TrackStyle& style, int W, int H,
                        int canvasWidth) {
  const int w = style.OutlineWidth;
  const int w1 = RoundUpToEven(MeasureText(l1, style).Width);
  const int h1 = RoundUpToEven(MeasureText(l1, style).Height);
  const int w2 = l2.empty() ? 0 : RoundUpToEven(MeasureText(l2, style).Width);
  QImage image(canvasWidth, H, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  // Each line is centred in W. Line two starts at line one's even-rounded height plus LineGap, and
  // a negative gap makes the two lines overlap.
  const int x1 = (W - w1) / 2, x2 = (W - w2) / 2, y2 = h1 + style.LineGap;
  for (int dx = 0; dx <= 2 * w; ++dx)
    for (int dy = 0; dy <= 2 * w; ++dy) DrawTextLine(image, x1 + dx, dy, l1, style, style.OutlineColor);
  DrawTextLine(image, x1 + w, w, l1, style, style.TextColor);
  // Line two's outline comes after line one's text, so where the lines overlap it covers that
  // text.
  for (int dx = 0; dx <= 2 * w; ++dx)
    for (int dy = 0; dy <= 2 * w; ++dy) DrawTextLine(image, x2 + dx, y2 + dy, l2, style, style.OutlineColor);
  DrawTextLine(image, x2 + w, y2 + w, l2, style, style.TextColor);
  return image;
}

// "" when equal, else where they first differ.
std::string FirstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "size differs";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

std::set<QRgb> ColoursOf(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) | 0xFF000000);
  return colours;
}

int CountPixels(const QImage& image, Rgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) | 0xFF000000) == ToQRgb(colour);
  return n;
}

TrackStyle WithOutline(int w, unsigned fontStyle = 0) {
  TrackStyle style;
  style.OutlineWidth = w;
  style.FontStyle = fontStyle;
  return style;
}

// A folder in the build tree for the files one test writes.
class RendererFiles : public ::testing::Test {
 protected:
  // The folder is named suite_test under the working directory. It is wiped before being created,
  // so files left by an earlier run cannot affect this one.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::current_path() / "render-fixtures" / (std::string(info->test_suite_name()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Owner permissions are restored first, because one test takes write access away and entries
    // in a folder without write access cannot be removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

// Runs a program with its arguments (no shell) and returns its exit status.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  // argv points into the strings in args. args is a by-value copy, so those strings live until the
  // function returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp looks the program up on PATH. A failure to start gives -1.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that was killed rather than exiting normally also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes. A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  // Builds an n-byte little-endian value from the highest byte down, so {118, 0, 0, 0} gives 118.
  // at() throws when the range runs past the end.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

// ---- Fonts and measuring ----

TEST(MeasureText, FontPixelHeightIsPointsTimes96Over72Rounded) {
  for (int points : kFontSizes) {
    TrackStyle style;
    style.FontSize = points;
    // For example, 22 points is 29.33 pixels, plus 0.5 and truncated, giving 29.
    EXPECT_EQ(MakeFont(style).pixelSize(), static_cast<int>(points * 96.0 / 72.0 + 0.5)) << points;
  }
  EXPECT_EQ(MakeFont(TrackStyle{}).pixelSize(), 29);
  // With antialiasing off, drawn pixels take exactly the given colour and never a blend, which the
  // three-colour test relies on.
  EXPECT_TRUE(MakeFont(TrackStyle{}).styleStrategy() & QFont::NoAntialias);
}

TEST(MeasureText, ArialResolvesToAnInstalledFace) {
  const QFontInfo info(MakeFont(TrackStyle{}));
  EXPECT_TRUE(info.family() == "Arial" || info.family() == "Liberation Sans") << info.family().toStdString();
}

TEST(MeasureText, StyleBitsReachTheFont) {
  TrackStyle style;
  style.FontStyle = FontBold | FontItalic | FontUnderline | FontStrikeOut;
  const QFont font = MakeFont(style);
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_TRUE(font.underline());
  EXPECT_TRUE(font.strikeOut());
  // The style bits widen the text, which shows they reach the measuring as well as the font.
  EXPECT_GT(MeasureText("Hello", style).Width, MeasureText("Hello", TrackStyle{}).Width);
}

TEST(MeasureText, EmptyTextMeasuresAsOneSpace) {
  const TrackStyle style;
  // Measuring an empty line as a space gives it a real height, so an empty line still takes up
  // space in the layout.
  EXPECT_EQ(MeasureText("", style), MeasureText(" ", style));
  EXPECT_GT(MeasureText("", style).Width, 0);
  const QFontMetrics metrics(MakeFont(style));
  EXPECT_EQ(MeasureText("", style).Height, metrics.ascent() + metrics.descent());
}

TEST(MeasureText, TabsStopEveryEightAverageCharacterWidths) {
  const TrackStyle style;
  const double stop = 8 * QFontMetricsF(MakeFont(style)).averageCharWidth();
  EXPECT_NEAR(MeasureText("\t", style).Width, stop, 1.0);
  // 'a' sits inside the first stop, so the first tab reaches it and the second reaches 2 * stop,
  // before 'b'.
  EXPECT_NEAR(MeasureText("a\t\tb", style).Width, 2 * stop + MeasureText("b", style).Width, 1.0);
}

// What is drawn lies inside what is measured: a line is never sized narrower than its
// drawing. "&" counts as itself (it is no mnemonic prefix), "&&" as two.
TEST(MeasureText, MeasuresExactlyWhatIsDrawn) {
  const TrackStyle style;
  EXPECT_GT(MeasureText("R&D", style).Width, MeasureText("RD", style).Width);
  EXPECT_GT(MeasureText("R&&D", style).Width, MeasureText("R&D", style).Width);
  for (const char* text : {"R&D", "Tom && Jerry &", "&&&&&&&&&&", "a\tb\tc", "Hello World", "WAVE"}) {
    const TextSize size = MeasureText(text, style);
    QImage image(size.Width + 200, size.Height + 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    DrawTextLine(image, 100, 20, text, style, Rgb{255, 255, 255});
    int right = -1;
    // Finds the rightmost column holding any drawn pixel.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) | 0xFF000000) != kBlue) right = std::max(right, x);
    EXPECT_LT(right, 100 + size.Width) << text;
    // The rightmost pixel must be within 6 pixels of the measured edge, so the measurement is not
    // much too wide either.
    EXPECT_GT(right, 100 + size.Width - 6) << text << ": the measure leaves no wide gap either";
  }
}

// ---- Geometry ----

struct GeometryCase {
  const char* label;
  std::string line1, line2;
  int outlineWidth, lineGap, bottomMargin, frameHeight;
};

// Cases print as their label, so test names carry no bytes of the case.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.label; }

// Each parameter is one GeometryCase, run through the size and placement checks below.
class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, SizeAndPlacementFollowTheMeasuredLines) {
  const GeometryCase& c = GetParam();
  TrackStyle style;
  style.OutlineWidth = c.outlineWidth;
  style.LineGap = c.lineGap;
  style.BottomMargin = c.bottomMargin;
  const TextSize m1 = MeasureText(c.line1, style);
  const TextSize m2 = MeasureText(c.line2, style);
  // Measured sizes are rounded up to even before any layout sums.
  const int w1 = RoundUpToEven(m1.Width), h1 = RoundUpToEven(m1.Height);
  const int w2 = c.line2.empty() ? 0 : RoundUpToEven(m2.Width);
  const int h2 = c.line2.empty() ? 0 : RoundUpToEven(m2.Height);
  // Widths 1 and 2 keep a side margin of 10; wider outlines get 4w so no column is lost.
  const int margin = c.outlineWidth <= 2 ? 10 : 4 * c.outlineWidth;
  const int W = std::max(w1, w2) + margin;
  // The 10 covers the space above and below. An odd LineGap with even heights therefore gives an
  // odd H, for example h1 - 3 + h2 + 10.
  const int H = c.line2.empty() ? h1 + 10 : h1 + c.lineGap + h2 + 10;

  // Subtitle number "1", no save, no folder: the picture is only built in memory.
  const RenderResult r = RenderSubtitleBitmap(c.line1, c.line2, style, c.frameHeight, "1", false, "");
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.W, W);
  EXPECT_EQ(r.H, H);
  // Centred in a 720-pixel-wide frame and then made even. For example, W = 200 gives (720 - 200) /
  // 2 = 260.
  EXPECT_EQ(r.BitmapLeft, RoundUpToEven((720 - W) / 2));
  // The picture sits BottomMargin above the frame's bottom. For example, 576 - 50 - 10 = 516,
  // already even.
  EXPECT_EQ(r.BitmapTop, RoundUpToEven(c.frameHeight - H - c.bottomMargin));
  EXPECT_EQ(r.W % 2, 0);
  EXPECT_EQ(r.BitmapLeft % 2, 0);
  EXPECT_EQ(r.BitmapTop % 2, 0);
  EXPECT_EQ(r.Picture.size(), QSize(W, H));
  EXPECT_TRUE(r.BitmapPath.empty()) << "nothing is written without the save flag";
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Geometry,
    ::testing::Values(GeometryCase{"OneLine", "Hello World", "", 2, -4, 10, 576},
                      GeometryCase{"TwoLines", "Hello World", "Second line, longer", 2, -4, 10, 576},
                      GeometryCase{"OddLineGap", "Hello", "World", 2, -3, 10, 576},
                      GeometryCase{"EmptyFirstLine", "", "Only the second", 2, -4, 10, 576},
                      GeometryCase{"BothEmpty", "", "", 2, -4, 10, 576},
                      GeometryCase{"NtscMargin500", "Above the frame", "", 2, -4, 500, 480},
                      GeometryCase{"Outline1", "Hello", "", 1, -4, 10, 576},
                      GeometryCase{"Outline3", "Hello", "", 3, -4, 10, 576},
                      GeometryCase{"Outline4", "Hello", "World!", 4, 10, 0, 480}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Geometry, DefaultStyleOneLineByHand) {
  const TrackStyle style;
  const TextSize m = MeasureText("Hello World", style);
  const RenderResult r = RenderSubtitleBitmap("Hello World", "", style, 576, "", false, "");
  // Side margin of 10, that is 5 on each side, at the default outline width.
  EXPECT_EQ(r.W, RoundUpToEven(m.Width) + 10);
  EXPECT_EQ(r.H, RoundUpToEven(m.Height) + 10);
  // The text is drawn with its cell at x = 5 + 2, y = 2: drawn alone there it gives the same
  // text pixels as the picture.
  QImage alone(r.W, r.H, QImage::Format_RGB32);
  alone.fill(Qt::blue);
  DrawTextLine(alone, 7, 2, "Hello World", style, style.TextColor);
  // Only white, the default text colour, is compared. Outline pixels may differ between the two
  // pictures.
  for (int y = 0; y < r.H; ++y)
    for (int x = 0; x < r.W; ++x)
      ASSERT_EQ((alone.pixel(x, y) | 0xFF000000) == 0xFFFFFFFF, (r.Picture.pixel(x, y) | 0xFF000000) == 0xFFFFFFFF)
          << x << "," << y;
}

TEST(Geometry, OddLineGapGivesAnOddHeight) {
  TrackStyle style;
  style.LineGap = -3;
  // Heights are even after rounding, so the odd gap alone makes H odd.
  EXPECT_EQ(RenderSubtitleBitmap("Hello", "World", style, 576, "", false, "").H % 2, 1);
}

TEST(Geometry, NegativeTopStaysEvenTowardsZero) {
  TrackStyle style;
  style.BottomMargin = 500;
  const RenderResult r = RenderSubtitleBitmap("x", "", style, 480, "", false, "");
  // 480 - H - 500 is below zero for any small H. An odd result such as -65 is made even towards
  // zero, giving -64.
  EXPECT_LT(r.BitmapTop, 0);
  EXPECT_EQ(r.BitmapTop, RoundUpToEven(480 - r.H - 500));
}

// ---- The outline as a dilation ----

struct DilationCase {
  const char* label;
  std::string line1, line2;
  unsigned fontStyle;
  int lineGap;
  std::uint8_t charset;
};

void PrintTo(const DilationCase& c, std::ostream* os) { *os << c.label; }

class Dilation : public ::testing::TestWithParam<DilationCase> {};

TEST_P(Dilation, PixelsEqualRepeatedDrawingForAllFourWidths) {
  const DilationCase& c = GetParam();
  // Every outline width the renderer offers is checked against the literal drawing.
  for (int w : kOutlineWidths) {
    TrackStyle style = WithOutline(w, c.fontStyle);
    style.LineGap = c.lineGap;
    style.Charset = c.charset;
    // Distinct text and outline colours let each be counted separately below.
    style.TextColor = {255, 255, 0};
    style.OutlineColor = {128, 0, 0};
    const RenderResult r = RenderSubtitleBitmap(c.line1, c.line2, style, 576, "", false, "");
    // The reference canvas is exactly r.W wide, so any column the renderer lost would also show up
    // as a difference.
    const QImage reference = ReferencePicture(c.line1, c.line2, style, r.W, r.H, r.W);
    EXPECT_EQ(FirstDifference(r.Picture, reference), "") << "outline width " << w;
    EXPECT_GT(CountPixels(r.Picture, style.TextColor), 0);
    EXPECT_GT(CountPixels(r.Picture, style.OutlineColor), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Dilation,
    ::testing::Values(DilationCase{"OneLine", "Hello World", "", 0, -4, kCharsetDefault},
                      DilationCase{"TwoLinesOverlapping", "Jumping quay", "glyph Qq", 0, -14, kCharsetDefault},
                      DilationCase{"BoldItalicUnderline", "Slanted Wf", "Second", 7, -4, kCharsetDefault},
                      DilationCase{"StrikeOut", "Struck", "", 8, 2, kCharsetDefault},
                      DilationCase{"Accents", "\xC3\x89t\xC3\xA9 \xC3\x85", "\xC3\x87" "a", 0, -4, kCharsetDefault},
                      DilationCase{"Arabic", "\xD3\xE1\xC7\xE3 \xDA\xE1\xED\xDF\xE3", "", 0, -4, 178},
                      DilationCase{"SecondLineWider", "Hi", "A much longer second line", 0, 4, kCharsetDefault}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Dilation, LineTwoOutlineCoversLineOneText) {
  TrackStyle style;
  // A gap of -14 pulls line two up far enough that its outline reaches into line one's descenders.
  style.LineGap = -14;
  const RenderResult r = RenderSubtitleBitmap("gjpqy", "TTTTT", style, 576, "", false, "");
  EXPECT_EQ(FirstDifference(r.Picture, ReferencePicture("gjpqy", "TTTTT", style, r.W, r.H, r.W)), "");
}

// With widths 3 and 4 the widest line's outline reaches past the side margin of 10; the
// picture is widened so that no outline column falls outside it.
TEST(Dilation, NoOutlineColumnIsLostAtAnyWidth) {
  for (int w : kOutlineWidths) {
    for (unsigned fontStyle : {0u, unsigned{FontUnderline}, unsigned{FontBold | FontItalic}}) {
      const TrackStyle style = WithOutline(w, fontStyle);
      for (const char* text : {"HIM", "Hello World|", "l", "Tom && Jerry &"}) {
        const RenderResult r = RenderSubtitleBitmap(text, "", style, 576, "", false, "");
        // A canvas 16 pixels wider than the picture catches any outline drawn past the right edge.
        const QImage wide = ReferencePicture(text, "", style, r.W, r.H, r.W + 16);
        int rightmost = -1;
        for (int y = 0; y < wide.height(); ++y)
          for (int x = 0; x < wide.width(); ++x)
            if ((wide.pixel(x, y) | 0xFF000000) != kBlue) rightmost = std::max(rightmost, x);
        EXPECT_LT(rightmost, r.W) << text << " width " << w << " style " << fontStyle;
        // Only widths 1 and 2 keep the plain side margin of 10.
        if (w <= 2) {
          EXPECT_EQ(r.W, RoundUpToEven(MeasureText(text, style).Width) + 10);
        }
      }
    }
  }
}

// An underline spans the whole advance, so with the old side margin of 10 its outline loses
// columns at width 4 (at width 3 only when the drawing reaches the very end of its width
// rounded up to even): the case the widening is for.
TEST(Dilation, OldMarginWouldCutWideOutlines) {
  // A loop over one value, width 4, the width the comment above says always loses columns with
  // underlined text.
  for (int w : {4}) {
    const TrackStyle style = WithOutline(w, FontUnderline);
    int linesCut = 0;
    for (const char* text : {"HIM", "HIMM", "Hello", "Cut off", "AB", "Wide"}) {
      // The picture width as it would be with a fixed side margin of 10.
      const int oldW = RoundUpToEven(MeasureText(text, style).Width) + 10;
      const int H = RoundUpToEven(MeasureText(text, style).Height) + 10;
      const QImage old = ReferencePicture(text, "", style, oldW, H, oldW + 16);
      bool lost = false;
      for (int y = 0; y < old.height(); ++y)
        for (int x = oldW; x < old.width(); ++x) lost |= (old.pixel(x, y) | 0xFF000000) != kBlue;
      linesCut += lost;
    }
    // At least one of the texts must actually be cut, or the widening would have nothing to guard
    // against.
    EXPECT_GT(linesCut, 0) << "width " << w;
  }
}

TEST(Drawing, OnlyTheThreeColoursAppear) {
  for (unsigned fontStyle : {0u, 1u, 2u, 7u, 8u}) {
    TrackStyle style = WithOutline(2, fontStyle);
    style.TextColor = {255, 150, 0};
    style.OutlineColor = {60, 60, 60};
    const RenderResult r = RenderSubtitleBitmap("Quick brown fox!", "jumps & over", style, 576, "", false, "");
    // Whatever the font style, the picture holds only the background, text and outline colours,
    // with no blended edge pixels.
    EXPECT_EQ(ColoursOf(r.Picture), (std::set<QRgb>{kBlue, ToQRgb(style.TextColor), ToQRgb(style.OutlineColor)}))
        << "font style " << fontStyle;
  }
}

// ---- Character sets ----

struct SampleCase {
  const char* label;
  const char* charset;
  std::string bytes;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.label; }

class CharsetSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(CharsetSamples, DrawRealGlyphs) {
  const SampleCase& c = GetParam();
  TrackStyle style;
  // Dereferences without a check: every name in the list must be one that CharsetFromName knows.
  style.Charset = *CharsetFromName(c.charset);
  const QString text = DecodeText(c.bytes, style.Charset);
  // No U+FFFD means every byte decoded in this charset.
  EXPECT_FALSE(text.contains(QChar(0xFFFD)));
  // Every character has a glyph in the font or a fallback font (no missing-glyph boxes).
  QTextLayout layout(text, MakeFont(style));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns())
    for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << run.rawFont().familyName().toStdString();
  // The same bytes are given as both lines, so both lines are drawn in this charset.
  const RenderResult r = RenderSubtitleBitmap(c.bytes, c.bytes, style, 576, "", false, "");
  // More than 40 text pixels shows real glyphs were drawn and not blanks.
  EXPECT_GT(CountPixels(r.Picture, style.TextColor), 40);
  EXPECT_GT(MeasureText(c.bytes, style).Width, 10);
}

INSTANTIATE_TEST_SUITE_P(Scripts, CharsetSamples,
                         ::testing::Values(SampleCase{"Cyrillic", "RUSSIAN", "\xCF\xF0\xE8\xE2\xE5\xF2"},
                                           SampleCase{"Greek", "GREEK", "\xC3\xE5\xE9\xDC \xF3\xEF\xF5"},
                                           SampleCase{"Arabic", "ARABIC", "\xD3\xE1\xC7\xE3"},
                                           SampleCase{"Hebrew", "HEBREW", "\xF9\xEC\xE5\xED"},
                                           SampleCase{"Thai", "THAI", "\xCA\xC7\xD1\xCA\xB4\xD5"},
                                           SampleCase{"ChineseSimplified", "GB2312", "\xD6\xD0\xCE\xC4"},
                                           SampleCase{"ChineseTraditional", "CHINESEBIG5", "\xA4\xA4\xA4\xE5"},
                                           SampleCase{"Japanese", "SHIFTJIS", "\x93\xFA\x96\x7B\x8C\xEA"},
                                           SampleCase{"Korean", "HANGEUL", "\xC7\xD1\xB1\xDB"},
                                           SampleCase{"Utf8Default", "DEFAULT", "\xD0\x9C\xD0\xB8\xD1\x80"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Arabic letters take their joined forms and run right to left.
TEST(CharsetSamples, ArabicIsShapedRightToLeft) {
  TrackStyle style;
  style.Charset = *CharsetFromName("ARABIC");
  const QString word = DecodeText("\xD3\xE1\xC7\xE3", style.Charset);  // salam
  EXPECT_TRUE(word.isRightToLeft());
  auto glyphsOf = [&](const QString& text) {
    QTextLayout layout(text, MakeFont(style));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns())
      for (quint32 g : run.glyphIndexes()) glyphs.push_back(g);
    return glyphs;
  };
  // The first letter on its own takes its isolated form.
  const std::vector<quint32> isolatedSeen = glyphsOf(word.left(1));
  const std::vector<quint32> joined = glyphsOf(word);
  ASSERT_EQ(isolatedSeen.size(), 1u);
  // The joined word must not contain that isolated glyph anywhere.
  EXPECT_EQ(std::count(joined.begin(), joined.end(), isolatedSeen[0]), 0)
      << "the first letter takes its initial form inside the word";
}

TEST(CharsetSamples, HebrewStartsAtTheRight) {
  // Alef alone, then alef followed by many bets: right to left puts the alef at the right end.
  TrackStyle style;
  style.Charset = *CharsetFromName("HEBREW");
  const TextSize size = MeasureText("\xE0\xE1\xE1\xE1\xE1\xE1", style);
  QImage full(size.Width + 20, size.Height, QImage::Format_RGB32);
  full.fill(Qt::blue);
  DrawTextLine(full, 0, 0, "\xE0\xE1\xE1\xE1\xE1\xE1", style, Rgb{255, 255, 255});
  QImage alef(size.Width + 20, size.Height, QImage::Format_RGB32);
  alef.fill(Qt::blue);
  // The lone alef is placed so it ends at the right edge of the full text's measured width.
  const int alefWidth = MeasureText("\xE0", style).Width;
  DrawTextLine(alef, size.Width - alefWidth, 0, "\xE0", style, Rgb{255, 255, 255});
  int same = 0, total = 0;
  for (int y = 0; y < alef.height(); ++y)
    for (int x = 0; x < alef.width(); ++x)
      if ((alef.pixel(x, y) | 0xFF000000) == 0xFFFFFFFF) {
        ++total;
        same += (full.pixel(x, y) | 0xFF000000) == 0xFFFFFFFF;
      }
  ASSERT_GT(total, 0);
  // At least 90% of the alef's pixels must coincide, which leaves room for small shaping offsets
  // at the join.
  EXPECT_GT(same, total * 9 / 10);
}

// ---- Colour reduction ----

TEST(Reduction, NearestColourUsesSquaredDistanceAndLowerIndexOnTies) {
  struct Case {
    Rgb colour;
    int standard;
  } cases[] = {
      {{255, 0, 0}, 9},     {{255, 150, 0}, 11}, {{60, 60, 60}, 0},   {{0, 0, 250}, 12},
      {{255, 128, 0}, 3},   // as near olive as yellow: the lower index wins
      {{64, 64, 64}, 0},    // as near black as grey
      {{160, 160, 160}, 7}, {{200, 200, 200}, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestColorIndex(c.colour, kStandardPalette), c.standard)
        << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
}

std::vector<std::uint8_t> IndicesOf(const RenderResult& r, const TrackStyle& style) {
  // The indices are row-major, one per pixel, indexed as y * W + x below.
  return ReduceToPalette(r.Picture, OutputPalette(style));
}

// Gathers the palette indices under every pixel of one colour. A one-element set means all of them
// reduced to the same entry.
std::set<int> IndicesWhere(const RenderResult& r, const std::vector<std::uint8_t>& indices, Rgb colour) {
  std::set<int> found;
  for (int y = 0; y < r.H; ++y)
    for (int x = 0; x < r.W; ++x)
      if ((r.Picture.pixel(x, y) | 0xFF000000) == ToQRgb(colour)) found.insert(indices[y * r.W + x]);
  return found;
}

TEST(Reduction, CustomColoursArePulledToAStandardColourFirst) {
  struct Case {
    const char* label;
    Rgb text, outline;
    int textIndex;
  } cases[] = {
      {"red text", {255, 0, 0}, {0, 0, 0}, 2},
      {"amber text to standard yellow", {255, 150, 0}, {0, 0, 0}, 3},
      {"dark grey text over white to black entry 4", {60, 60, 60}, {255, 255, 255}, 4},
      {"orange text: olive by the tie rule, then the text entry", {255, 128, 0}, {0, 0, 0}, 2},
      {"yellow text: entry 2 before 3", {255, 255, 0}, {0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    TrackStyle style;
    style.TextColor = c.text;
    style.OutlineColor = c.outline;
    const RenderResult r = RenderSubtitleBitmap("Colour", "", style, 576, "", false, "");
    const auto indices = IndicesOf(r, style);
    EXPECT_EQ(IndicesWhere(r, indices, c.text), std::set<int>{c.textIndex}) << c.label;
    // The blue background always reduces to entry 0, and the outline reduces to entry 1.
    EXPECT_EQ(IndicesWhere(r, indices, Rgb{0, 0, 255}), std::set<int>{0}) << c.label;
  }
}

TEST(Reduction, EveryPairOfOfferedColoursGivesOutlineOneAndTextTwo) {
  for (const NamedColor& text : kStandardColors) {
    for (const NamedColor& outline : kStandardColors) {
      TrackStyle style;
      style.TextColor = text.Color;
      style.OutlineColor = outline.Color;
      const RenderResult r = RenderSubtitleBitmap("Hi", "", style, 576, "", false, "");
      const auto indices = IndicesOf(r, style);
      // When the text and outline colours are the same, both reduce to entry 1.
      const int textIndex = text.Color == outline.Color ? 1 : 2;
      EXPECT_EQ(IndicesWhere(r, indices, text.Color), std::set<int>{textIndex}) << text.Name << "/" << outline.Name;
      if (text.Color != outline.Color) {
        EXPECT_EQ(IndicesWhere(r, indices, outline.Color), std::set<int>{1}) << text.Name << "/" << outline.Name;
      }
    }
  }
}

// ---- The BMP file ----

TEST(BmpFile, HeaderColourTableAndRowsByteForByte) {
  // From the expected bytes below: entry 0 is blue, 1 black, 2 white, 3 yellow, and the rest are
  // zero.
  const std::array<Rgb, 16> palette = OutputPalette(TrackStyle{});
  // 3 x 3: rows of 2 bytes padded to 4; bottom row first; left pixel in the high bits.
  const std::vector<std::uint8_t> indices = {0, 1, 2,  //
                                             3, 0, 1,  //
                                             2, 2, 0};
  const std::vector<std::uint8_t> bytes = EncodeBmp4(3, 3, indices, palette);
  // 118 bytes of headers: 14 for the file header, 40 for the info header and 16 x 4 for the colour
  // table. Each colour is stored blue, green, red, then a zero byte. 12 is three rows of 4 bytes.
  std::vector<std::uint8_t> expected = {
      'B', 'M', 130, 0, 0, 0,  // file size 118 + 12
      0, 0, 0, 0,               // reserved
      118, 0, 0, 0,             // pixel data offset
      40, 0, 0, 0,              // header size
      3, 0, 0, 0, 3, 0, 0, 0,   // width, height
      1, 0, 4, 0,               // planes, bits per pixel
      0, 0, 0, 0,               // compression
      12, 0, 0, 0,              // image size
      0, 0, 0, 0, 0, 0, 0, 0,   // resolution
      16, 0, 0, 0, 0, 0, 0, 0,  // colours used, important colours
      255, 0, 0, 0,             // 0: blue
      0, 0, 0, 0,               // 1: black outline
      255, 255, 255, 0,         // 2: white text
      0, 255, 255, 0,           // 3: yellow
  };
  for (int i = 4; i < 16; ++i) expected.insert(expected.end(), {0, 0, 0, 0});
  expected.insert(expected.end(), {0x22, 0x00, 0, 0,    // bottom row 2 2 0
                                   0x30, 0x10, 0, 0,    // middle row 3 0 1
                                   0x01, 0x20, 0, 0});  // top row 0 1 2
  EXPECT_EQ(bytes, expected);
}

TEST(BmpFile, RowSizesAndOddHeights) {
  for (int width = 1; width <= 17; ++width) {
    for (int height : {1, 2, 5}) {
      std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height, 3);
      const std::vector<std::uint8_t> bytes = EncodeBmp4(width, height, indices, OutputPalette(TrackStyle{}));
      // Rows are padded to whole 32-bit words. Width 3 gives 12 bits and one word of 4 bytes;
      // width 9 gives 36 bits and two words of 8 bytes.
      const std::uint32_t rowSize = ((width * 4 + 31) / 32) * 4;
      ASSERT_EQ(bytes.size(), 118 + rowSize * height);
      // The file size is at offset 2, the width at 18, the height at 22 and the image size at 34,
      // all little-endian.
      EXPECT_EQ(Le(bytes, 2, 4), bytes.size());
      EXPECT_EQ(Le(bytes, 18, 4), static_cast<std::uint32_t>(width));
      EXPECT_EQ(Le(bytes, 22, 4), static_cast<std::uint32_t>(height));
      EXPECT_EQ(Le(bytes, 34, 4), rowSize * height);
      for (int row = 0; row < height; ++row)
        for (std::uint32_t b = 0; b < rowSize; ++b) {
          const std::uint8_t byte = bytes[118 + row * rowSize + b];
          const int left = 2 * b, right = 2 * b + 1;
          // Index 3 fills a left pixel as 0x30 and a right pixel as 0x03. Nibbles past the width
          // and padding bytes must be zero.
          const std::uint8_t want = (left < width ? 0x30 : 0) | (right < width ? 0x03 : 0);
          ASSERT_EQ(byte, want) << width << "x" << height << " row " << row << " byte " << b;
        }
    }
  }
}

TEST_F(RendererFiles, SavedBitmapIsNamedFromTheNumberAndHoldsTheReducedPicture) {
  TrackStyle style;
  style.TextColor = {255, 150, 0};  // amber: reduced to yellow, entry 3
  style.LineGap = -3;               // odd height
  // Subtitle number "00042" gives the file name Converted00042.bmp.
  const RenderResult r = RenderSubtitleBitmap("Saved line", "and two", style, 576, "00042", true, dir_.string());
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.BitmapPath, (dir_ / "Converted00042.bmp").string());
  const std::vector<std::uint8_t> bytes = ReadBytes(dir_ / "Converted00042.bmp");
  // Renders again without saving and reduces the picture independently, so the expected file comes
  // from the same steps as the saved one.
  const std::vector<std::uint8_t> indices = ReduceToPalette(
      RenderSubtitleBitmap("Saved line", "and two", style, 576, "", false, "").Picture, OutputPalette(style));
  EXPECT_EQ(bytes, EncodeBmp4(r.W, r.H, indices, OutputPalette(style)));
  // The preview shows the reduced picture from then on.
  EXPECT_EQ(ColoursOf(r.Picture), (std::set<QRgb>{kBlue, qRgb(0, 0, 0), qRgb(255, 255, 0)}));
  // No .part file is left next to the finished bitmap.
  EXPECT_FALSE(fs::exists(dir_ / "Converted00042.bmp.part"));
}

TEST_F(RendererFiles, ExistingBitmapIsReplaced) {
  // The old 5000-byte content must not survive past the new file's length.
  std::ofstream(dir_ / "Converted00001.bmp") << std::string(5000, 'x');
  const RenderResult r = RenderSubtitleBitmap("New", "", TrackStyle{}, 576, "00001", true, dir_.string());
  ASSERT_TRUE(r.Ok) << r.Error;
  // The size is exactly a fresh BMP of this picture: 118 bytes of headers plus padded rows times
  // H.
  EXPECT_EQ(fs::file_size(dir_ / "Converted00001.bmp"), 118 + ((r.W * 4 + 31) / 32) * 4 * r.H);
}

TEST_F(RendererFiles, UnwritableFolderIsReportedAsAValue) {
  const RenderResult missing =
      RenderSubtitleBitmap("Text", "", TrackStyle{}, 576, "00001", true, (dir_ / "missing").string());
  EXPECT_FALSE(missing.Ok);
  EXPECT_NE(missing.Error.find("Converted00001.bmp"), std::string::npos) << missing.Error;
  // The size is still worked out when the write fails.
  EXPECT_GT(missing.W, 0) << "the geometry is still there";

  const RenderResult badName = RenderSubtitleBitmap("Text", "", TrackStyle{}, 576, "../x", true, dir_.string());
  EXPECT_FALSE(badName.Ok);
  // "../x" is refused, and no file appears outside the folder.
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.bmp"));

  // Removing write access only fails for an ordinary user, because root can write anywhere.
  if (geteuid() != 0) {  // root writes anywhere
    // Read and search access only: files can no longer be created in the folder.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const RenderResult denied = RenderSubtitleBitmap("Text", "", TrackStyle{}, 576, "00002", true, dir_.string());
    EXPECT_FALSE(denied.Ok);
    EXPECT_FALSE(denied.Error.empty());
  }
}

TEST_F(RendererFiles, OverlongLineIsRefusedNotAllocated) {
  const std::string line(3000, 'W');
  // 3000 'W' characters measure wider than kMaxPictureSide.
  const RenderResult r = RenderSubtitleBitmap(line, "", TrackStyle{}, 576, "00003", true, dir_.string());
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("larger than 16384 x 16384"), std::string::npos) << r.Error;
  EXPECT_GT(r.W, kMaxPictureSide);
  // Refused before any pixels are allocated, so the picture stays null and no file is written.
  EXPECT_TRUE(r.Picture.isNull());
  EXPECT_FALSE(fs::exists(dir_ / "Converted00003.bmp"));
}

// FFmpeg is the outside judge: it must decode the file to the palette colours we meant.
TEST_F(RendererFiles, FfmpegDecodesTheBitmapToThePicture) {
  // Widths 1 and 4 cover both the plain side margin and the widened one.
  for (int width : {1, 4}) {
    TrackStyle style = WithOutline(width);
    style.TextColor = {255, 0, 0};
    style.OutlineColor = {255, 255, 255};
    style.LineGap = -3;
    const RenderResult r = RenderSubtitleBitmap("FFmpeg & judge", "second", style, 480, "00007", true, dir_.string());
    ASSERT_TRUE(r.Ok) << r.Error;
    const fs::path raw = dir_ / "decoded.rgb";
    // rgb24 raw video holds 3 bytes per pixel, rows from the top, with no padding.
    ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-y", "-i", r.BitmapPath, "-f", "rawvideo", "-pix_fmt", "rgb24",
                   raw.string()}),
              0);
    const std::vector<std::uint8_t> rgb = ReadBytes(raw);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(r.W) * r.H * 3);
    for (int y = 0; y < r.H; ++y)
      for (int x = 0; x < r.W; ++x) {
        const QRgb want = r.Picture.pixel(x, y);
        const std::size_t at = (static_cast<std::size_t>(y) * r.W + x) * 3;
        // After saving, r.Picture holds the reduced colours, so each decoded pixel must match it
        // exactly.
        ASSERT_EQ(qRgb(rgb[at], rgb[at + 1], rgb[at + 2]), want | 0xFF000000) << x << "," << y;
      }
  }
}

}  // namespace

// Whole runs of `ferlin generate` with the carried converter and muxer, judged by FFmpeg.
#include "job_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#ifdef FERLIN_HAVE_VOBSUB_FIXTURES
#include "mux_fixtures.h"
#endif

namespace {

using ferlin::job::testing::MakeAvi;
using ferlin::job::testing::ReadFile;
using ferlin::job::testing::RunProgram;
using ferlin::job::testing::ScratchFolder;
using ferlin::job::testing::WriteFile;

// The frame size DrawnBox expects from ffmpeg's raw output. A frame of any other size fails the
// size check, and DrawnBox then returns an empty box.
constexpr int kWidth = 720;
constexpr int kHeight = 576;

// Exit status and both output streams of one run, decoded as UTF-8.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// Runs the driver built as FERLIN_PROGRAM with "generate" put before the given arguments, so each
// test passes only the options, as a user would after the subcommand.
Outcome Generate(const QStringList& arguments) {
  QByteArray out, err;
  Outcome outcome;
  outcome.status =
      RunProgram(QStringLiteral(FERLIN_PROGRAM), QStringList{QStringLiteral("generate")} + arguments, &out, &err);
  outcome.out = QString::fromUtf8(out);
  outcome.err = QString::fromUtf8(err);
  return outcome;
}

// Asks ffprobe for the sections named in `what` as JSON. A nonzero exit is recorded as a failure,
// but parsing still happens. An empty or invalid reply then gives an empty object, and the
// caller's own size checks fail.
QJsonObject Probe(const QString& path, const QStringList& what) {
  QByteArray out;
  EXPECT_EQ(RunProgram(QStringLiteral("ffprobe"),
                       QStringList{"-v", "error", "-of", "json"} + what + QStringList{path}, &out),
            0);
  return QJsonDocument::fromJson(out).object();
}

// The rectangle a subtitle covers: left, top, right, bottom (inclusive); all -1 when none.
struct Box {
  // -1 marks an empty box. Extend relies on a negative left to tell that no point was added yet,
  // and the tests compare with Box{} to mean nothing was drawn.
  int left = -1, top = -1, right = -1, bottom = -1;
  bool operator==(const Box&) const = default;
};
// Lets gtest print a Box in failure messages as (left,top)-(right,bottom).
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// Grows the box to include (x, y). The first point sets all four edges to itself, so the min and
// max below leave it unchanged. For example, points (5,7) then (2,9) give (2,7)-(5,9).
void Extend(Box& box, int x, int y) {
  if (box.left < 0) box = {x, y, x, y};
  box.left = std::min(box.left, x);
  box.top = std::min(box.top, y);
  box.right = std::max(box.right, x);
  box.bottom = std::max(box.bottom, y);
}

// Where the frame ffmpeg shows at `seconds`, with subtitle stream `subtitle` laid over the
// video in RGB, differs from the flat grey of the source.
Box DrawnBox(const QString& path, int subtitle, double seconds) {
  // Overlays the chosen subtitle stream on the video, converts to packed RGB24 and takes the one
  // frame at `seconds` as raw bytes: three per pixel, rows from the top.
  QByteArray rgb, err;
  const int status = RunProgram(
      QStringLiteral("ffmpeg"),
      {"-v", "error", "-i", path, "-filter_complex",
       QStringLiteral("[0:v][0:s:%1]overlay=format=rgb,format=rgb24[o]").arg(subtitle), "-map", "[o]", "-ss",
       QString::number(seconds), "-frames:v", "1", "-f", "rawvideo", "-"},
      &rgb, &err);
  EXPECT_EQ(status, 0) << err.toStdString();
  EXPECT_EQ(rgb.size(), kWidth * kHeight * 3);
  Box box;
  // With a wrong size the indexing below would fall out of step with the picture, so the box stays
  // empty. The EXPECT above has already recorded the failure.
  if (rgb.size() != kWidth * kHeight * 3) return box;
  const auto* p = reinterpret_cast<const unsigned char*>(rgb.constData());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char* px = p + (y * kWidth + x) * 3;
      // A pixel counts as drawn when its channels differ from 128 by more than 24 in total.
      // (140,128,128) differs by 12 and is background, while black differs by 384 and white by
      // 381.
      if (std::abs(px[0] - 128) + std::abs(px[1] - 128) + std::abs(px[2] - 128) > 24) Extend(box, x, y);
    }
  }
  return box;
}

// The pixels of a bitmap the run wrote that are not background, moved to (x, y).
Box InkBox(const QString& bmpPath, int x, int y) {
  // Reads the 4-bit bitmap the run wrote and shifts each pixel with a nonzero palette index by (x,
  // y) into frame coordinates, so the result compares directly with DrawnBox.
  const std::string bmp = ReadFile(bmpPath);
  Box box;
  // A file shorter than the offset where pixel rows start has no pixels and gives an empty box.
  if (bmp.size() < 118) return box;
  // Little-endian 32-bit read, the order of the header fields. Width is at byte 18 and height at
  // byte 22.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at]) |
                                      static_cast<unsigned char>(bmp[at + 1]) << 8 |
                                      static_cast<unsigned char>(bmp[at + 2]) << 16 |
                                      static_cast<unsigned char>(bmp[at + 3]) << 24);
  };
  const int w = static_cast<int>(u32(18));
  const int h = static_cast<int>(u32(22));
  // Rows hold two pixels per byte, padded to a multiple of four bytes. A 60-pixel row needs 30
  // bytes, and (240 + 31) / 32 * 4 gives 32.
  const std::size_t row = static_cast<std::size_t>((w * 4 + 31) / 32 * 4);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      // Rows are stored bottom first, so picture row r is file row h - 1 - r; column c sits in
      // byte c / 2.
      const std::size_t at = 118 + static_cast<std::size_t>(h - 1 - r) * row + static_cast<std::size_t>(c / 2);
      // A file too short for its stated size gives an empty box rather than a partial one.
      if (at >= bmp.size()) return {};
      // An even column is the high nibble and an odd one the low; index 0 is taken as background.
      const int index = c % 2 == 0 ? static_cast<unsigned char>(bmp[at]) >> 4 : bmp[at] & 0x0F;
      if (index != 0) Extend(box, x + c, y + r);
    }
  }
  return box;
}

// The list lines of a timecode file: bitmap name, X and Y.
struct ListEntry {
  QString bitmap;
  // Y is the bitmap's top row, so Y plus height is the bottom edge that the bottom margin is
  // measured from.
  int height = 0, x = 0, y = 0;
};
// Splits the file on CRLF and reads every line after [LIST] with exactly seven space-separated
// fields. These are name, two times, width, height, X and Y, the layout the job tests'
// ExpectedLine builds. With no [LIST] line, indexOf gives -1 and the loop guard yields nothing.
std::vector<ListEntry> ListEntries(const QString& timecodePath) {
  std::vector<ListEntry> entries;
  const QStringList lines = QString::fromStdString(ReadFile(timecodePath)).split(QStringLiteral("\r\n"));
  const qsizetype list = lines.indexOf(QStringLiteral("[LIST]"));
  for (qsizetype i = list + 1; list >= 0 && i < lines.size(); ++i) {
    const QStringList fields = lines[i].split(QLatin1Char(' '));
    if (fields.size() != 7) continue;
    entries.push_back({fields[0], fields[4].toInt(), fields[5].toInt(), fields[6].toInt()});
  }
  return entries;
}

// CRLF line ends and a two-line second entry, both ending well inside the six-second source made
// in SetUp.
const std::string kSrt =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello world\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:04,500\r\nSecond entry\r\non two lines\r\n\r\n";

class GenerateE2eTest : public ::testing::Test {
 protected:
  // Each test gets its own scratch folder holding a six-second 25 fps source with one audio stream
  // and the subtitle file. The run writes its result as ferlin.divx beside the source.
  void SetUp() override {
    source = scratch.file(QStringLiteral("film.avi"));
    MakeAvi(source, QStringLiteral("25"), 1, 6.0);
    srt = scratch.file(QStringLiteral("film.srt"));
    WriteFile(srt, kSrt);
    root = scratch.file(QStringLiteral("work"));
    output = scratch.file(QStringLiteral("ferlin.divx"));
  }

  ScratchFolder scratch;
  QString source, srt, root, output;
};

TEST_F(GenerateE2eTest, SrtBecomesAnXsubStreamAtTheRightTimesAndPlace) {
  const Outcome run = Generate({"--avi", source, "--sub1", srt, "--work-root", root});
  ASSERT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
  // The stage line goes to standard output and the closing message to standard error, its lines
  // joined by a newline.
  EXPECT_TRUE(run.out.contains(QStringLiteral("Track 1: rendering 2 entries")));
  EXPECT_TRUE(run.err.contains(QStringLiteral("All Done !\nAvi Generated : ") + output)) << run.err.toStdString();

  const QJsonArray streams = Probe(output, {"-show_streams"})[QStringLiteral("streams")].toArray();
  // Video, the one audio stream from SetUp, then the single subtitle track.
  ASSERT_EQ(streams.size(), 3);
  EXPECT_EQ(streams[0][QStringLiteral("codec_type")].toString(), QStringLiteral("video"));
  EXPECT_EQ(streams[1][QStringLiteral("codec_type")].toString(), QStringLiteral("audio"));
  EXPECT_EQ(streams[2][QStringLiteral("codec_name")].toString(), QStringLiteral("xsub"));

  // Display times as the decoder reads them from the packets.
  const QJsonArray frames = Probe(output, {"-select_streams", "s", "-show_frames"})[QStringLiteral("frames")].toArray();
  // One decoded frame per subtitle entry.
  ASSERT_EQ(frames.size(), 2);
  const int shown[2][2] = {{1000, 2000}, {3000, 4480}};  // 4.5 s is frame 112 at 25 fps: 4.48 s
  for (int i = 0; i < 2; ++i) {
    const QJsonObject frame = frames[i].toObject();
    // The packets carry absolute times in their headers, which the decoder hands on as
    // display times.
    EXPECT_EQ(frame[QStringLiteral("start_display_time")].toInt(), shown[i][0]) << i;
    // For the end, only the length is compared: 1000 ms for the first entry and 1480 ms for the
    // second.
    EXPECT_EQ(frame[QStringLiteral("end_display_time")].toInt() - frame[QStringLiteral("start_display_time")].toInt(),
              shown[i][1] - shown[i][0])
        << i;
  }

  // Nothing before the first entry; then each entry exactly where its bitmap was placed.
  EXPECT_EQ(DrawnBox(output, 0, 0.5), Box{});
  // The list and bitmaps stay in work/1 because this run does not ask for cleanup.
  const std::vector<ListEntry> entries = ListEntries(root + QStringLiteral("/1/Converted.sub"));
  ASSERT_EQ(entries.size(), 2u);
  // Times inside each entry's shown span, 1 to 2 s and 3 to 4.48 s, when only that entry is on
  // screen.
  const double middles[2] = {1.5, 3.7};
  for (int i = 0; i < 2; ++i) {
    const Box ink = InkBox(root + QStringLiteral("/1/") + entries[i].bitmap, entries[i].x, entries[i].y);
    // An empty ink box would make the comparison below meaningless, so the test stops here.
    ASSERT_NE(ink, Box{});
    EXPECT_EQ(entries[i].y + entries[i].height, kHeight - 10) << "the default bottom margin";
    // The drawn area must match the bitmap's ink exactly once placed at the list's X and Y.
    EXPECT_EQ(DrawnBox(output, 0, middles[i]), ink) << "entry " << i + 1;
  }
}

TEST_F(GenerateE2eTest, CommandLineStyleLanguageAndCleanup) {
  // Language, margin, both colours and cleanup all come from the command line; a colour name and
  // the #RRGGBB form are both accepted.
  const Outcome run = Generate({"--avi", source, "--sub1", srt, "--work-root", root, "--lang1", "fr", "--margin1",
                                "40", "--text-color1", "Yellow", "--outline-color1", "#800000", "--delete-temp"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  // After a successful run, --delete-temp removes the whole work root, while the output that is
  // probed below remains.
  EXPECT_FALSE(QFileInfo::exists(root));
  const QJsonArray streams = Probe(output, {"-show_streams"})[QStringLiteral("streams")].toArray();
  ASSERT_EQ(streams.size(), 3);
  const QJsonObject tags = streams[2][QStringLiteral("tags")].toObject();
  // The code may appear in either the stream title or its language tag, so both are accepted.
  EXPECT_TRUE(tags[QStringLiteral("title")].toString().contains(QStringLiteral("fr")) ||
              tags[QStringLiteral("language")].toString().startsWith(QStringLiteral("fr")))
      << QJsonDocument(tags).toJson().toStdString();
}

// The settings file supplies the work root, language, text colour and offset. --lang1 and
// --margin1 on the command line replace two of them, and the file's text colour is kept.
TEST_F(GenerateE2eTest, SettingsFileGivesStylesAndTheCommandLineWins) {
  const QString settings = scratch.file(QStringLiteral("Ferlin_Settings.ini"));
  WriteFile(settings,
            "[General]\n"
            "WorkRoot=" + root.toStdString() + "\n"
            "[Form1]\n"
            "ComboBoxLang1.ItemIndex=35\n"              // fr FRENCH
            "JvColorButtonText1.ColorValue=#FFFF00\n"
            "offset1.Position=30\n");
  // With no --work-root the root comes from the settings file, so the files read below under root
  // are found only if the file was applied.
  const Outcome run =
      Generate({"--avi", source, "--sub1", srt, "--settings", settings, "--lang1", "de", "--margin1", "20"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const std::string timecodes = ReadFile(root + QStringLiteral("/1/Converted.sub"));
  // The file's yellow text colour reaches the timecode file as (255, 255, 0).
  EXPECT_NE(timecodes.find("2 (255, 255, 0)\r\n"), std::string::npos);
  const std::vector<ListEntry> entries = ListEntries(root + QStringLiteral("/1/Converted.sub"));
  ASSERT_FALSE(entries.empty());
  // The command line's margin of 20 wins over the file's 30: 576 - 20 = 556.
  EXPECT_EQ(entries[0].y + entries[0].height, kHeight - 20);
  // The mux script names the track with de, so --lang1 replaced the file's language choice.
  EXPECT_NE(ReadFile(root + QStringLiteral("/1/divxmux.sh")).find("'de;02)'"), std::string::npos);
}

TEST_F(GenerateE2eTest, SettingsFileCanAskForCleanup) {
  const QString settings = scratch.file(QStringLiteral("Ferlin_Settings.ini"));
  // With the file's CheckBoxDeleteTemp.Checked set to Y, the run deletes the work root just as
  // --delete-temp does.
  WriteFile(settings, "[General]\nWorkRoot=" + root.toStdString() + "\n[Form1]\nCheckBoxDeleteTemp.Checked=Y\n");
  const Outcome run = Generate({"--avi", source, "--sub1", srt, "--settings", settings});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(output));
  EXPECT_FALSE(QFileInfo::exists(root));
}

// One invocation, the exit status it must end with, and text that must appear in either output
// stream.
struct UsageCase {
  QStringList arguments;
  int status;
  const char* says;
};

TEST_F(GenerateE2eTest, CommandLineErrors) {
  // Status is 0 for help, 2 for argument errors and 1 when the arguments parse but the source is
  // missing. x.avi does not exist, yet the option cases still exit 2 with the option's message, so
  // option checks come before file checks.
  const UsageCase cases[] = {
      {{"--help"}, 0, "Usage: ferlin generate --avi FILE --sub1 FILE"},
      {{"--avi", "x.avi"}, 2, "--avi and --sub1 are required"},
      {{"--avi", "x.avi", "--sub1", "x.srt", "--bogus"}, 2, "bogus"},
      {{"--avi", "x.avi", "--sub1", "x.srt", "--size1", "13"}, 2, "--size1: \"13\" is not valid"},
      {{"--avi", "x.avi", "--sub1", "x.srt", "--text-color2", "blue"}, 2, "--text-color2"},
      {{"--avi", "x.avi", "--sub1", "x.srt", "--lang1", "xx"}, 2, "--lang1"},
      {{"--avi", "x.avi", "--sub1", "x.srt", "--gap1", "-15"}, 2, "-14 to 10"},
      {{"--avi", "x.avi", "--sub1", "x.srt", "--settings", "none.ini"}, 2, "none.ini"},
      {{"--avi", "missing.avi", "--sub1", "x.srt"}, 1, "does not exist"},
  };
  for (const UsageCase& c : cases) {
    const Outcome run = Generate(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
    // Output and error are searched together, since help and errors may go to either stream.
    EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf8(c.says)))
        << c.arguments.join(' ').toStdString() << "\n" << (run.out + run.err).toStdString();
  }
}

TEST_F(GenerateE2eTest, LineTooWideStopsBeforeTheRun) {
  // A single line of 80 wide characters is too long. The run must refuse it with status 1 before
  // any output file exists.
  WriteFile(srt, "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + std::string(80, 'W') + "\r\n\r\n");
  const Outcome run = Generate({"--avi", source, "--sub1", srt, "--work-root", root});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("is too long"))) << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(GenerateE2eTest, FailingMuxerLeavesTheOldOutputAndFails) {
  // An earlier result sits at the output path, so the test can see that a failed mux leaves it
  // alone.
  WriteFile(output, "an earlier run's result");
  // An index whose picture file is missing: the muxer cannot read the track.
  const QString idx = scratch.file(QStringLiteral("broken.idx"));
  WriteFile(idx, "# VobSub index file, v7 (do not modify this line!)\nsize: 720x576\nid: en, index: 0\n"
                 "timestamp: 00:00:01:000, filepos: 000000000\n");
  const Outcome run = Generate({"--avi", source, "--sub1", srt, "--sub2", idx, "--work-root", root});
  // Exit 1 with the muxer's message, and the success message is absent.
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Seems that DivxMux Cannot handle this avi... Sorry!")))
      << run.err.toStdString();
  EXPECT_FALSE(run.err.contains(QStringLiteral("All Done")));
  // The earlier file keeps its contents after the failed mux.
  EXPECT_EQ(ReadFile(output), "an earlier run's result");
}

#ifdef FERLIN_HAVE_VOBSUB_FIXTURES
// Built only with the VobSub fixtures. An idx/sub pair holding one 60 by 20 picture at (300, 400)
// from 2 s is muxed as track 2 beside the rendered text track.
TEST_F(GenerateE2eTest, IdxTrackIsMuxedBesideATextTrack) {
  namespace mt = muxer::testing;
  mt::VobSubPicture picture;
  picture.time_ms = 2000;
  picture.stop_delay = 88;  // about one second
  picture.x = 300;
  picture.y = 400;
  // A two-pixel border of palette index 1 around an inside of index 2.
  picture.image = mt::make_image(60, 20, [](int x, int y) { return x < 2 || y < 2 || x >= 58 || y >= 18 ? 1 : 2; });
  std::array<uint32_t, 16> palette{};
  // Index 1 is black and every other index white, so border and inside both differ from the grey
  // background and the whole rectangle counts.
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = i == 1 ? 0x000000u : 0xffffffu;
  // A base path with a space; the run is given base + ".idx".
  const QString base = scratch.file(QStringLiteral("vob sub"));
  mt::make_vobsub(base.toStdString(), 720, 576, palette, {picture});

  const Outcome run = Generate({"--avi", source, "--sub1", srt, "--sub2", base + QStringLiteral(".idx"), "--lang2",
                                "fr", "--work-root", root});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/2/Converted.sub")));  // the index is not converted
  const QJsonArray streams = Probe(output, {"-show_streams"})[QStringLiteral("streams")].toArray();
  ASSERT_EQ(streams.size(), 4);
  EXPECT_EQ(streams[2][QStringLiteral("codec_name")].toString(), QStringLiteral("xsub"));
  EXPECT_EQ(streams[3][QStringLiteral("codec_name")].toString(), QStringLiteral("xsub"));
  // Subtitle stream 1 is the index track, whose picture is shown at 2.5 s.
  const Box drawn = DrawnBox(output, 1, 2.5);
  // 300 + 60 - 1 = 359 and 400 + 20 - 1 = 419, so the picture is drawn at its own position and
  // size.
  EXPECT_EQ(drawn, (Box{300, 400, 359, 419}));
}
#endif

}  // namespace

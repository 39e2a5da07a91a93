/*
 * Drives RunGenerationJob on small generated sources, with the converter and muxer replaced by
 * shell scripts that WriteTools drops into the track folder. Each test fills the fixture's
 * JobInputs, loads subtitle lists that the inputs point at and runs the job against a
 * RecordingReporter. It then reads back the timecode file, bitmaps, replay scripts, recorded tool
 * calls and the reporter's texts, captions and progress. The tests cover each source rate,
 * refusals found before any tool runs, tool failures, cleanup, paths with shell characters and
 * cancellation.
 */
#include "job/generation_job.h"

#include "job/shell_script.h"
#include "job/timecode_writer.h"
#include "job_fixtures.h"
#include "render/bitmap_renderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace ferlin::job {
namespace {

using testing::MakeAvi;
using testing::ReadFile;
using testing::RecordingReporter;
using testing::RunProgram;
using testing::ScratchFolder;
using testing::WriteFile;

// Stand-ins for the two tools, so a run can be steered into every outcome. Each records
// its working folder and arguments beside itself, one word per line.
const char kRecord[] =
    "log=\"${0%/*}/${0##*/}.calls\"\n"
    "{ echo \"cwd=$PWD\"; for a; do printf '%s\\n' \"$a\"; done; echo ---; } >> \"$log\"\n";
// Copies its first argument, the timecode file, to its second, so the mux finds a t.xsub.
const char kConverterOk[] = "cp \"$1\" \"$2\"\n";
// Echoes a header and an error line, then exits 1. FailingConverterStopsBeforeTheMux expects the
// job to report only the error line, prefixed with the tool and track.
const char kConverterFails[] =
    "printf 'Timecode file: %s\\nSubtitle file: %s\\nBitmap file path: \\nPAL Mode: 2\\nSRT2SUP Mode: 0\\n"
    "REPOS Mode: 0\\n' \"$1\" \"$2\"\necho 'Cannot parse, (POSITION)'\nexit 1\n";
// Takes the word after -o as the output, prints one progress line, and writes through a .part file
// renamed into place.
const char kMuxerOk[] =
    "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
    "echo 'PROGRESS 50%'\n"
    "printf 'muxed' > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
const char kMuxerFails[] = "echo 'divxmux: cannot read the video' >&2\nexit 1\n";
// Exits 0 without writing anything, so the job must notice the missing output on its own.
const char kMuxerSilent[] = "exit 0\n";

struct FakeTools {
  std::string converter = kConverterOk;
  std::string muxer = kMuxerOk;
  bool executable = true;

  // Returns the WriteTools callback. It captures a copy of the tools because the fixture keeps the
  // result of a temporary FakeTools{}.Writer(). Each script is written as folder + name with no
  // separator added, so the job must pass a folder ending in a slash; the error text pointer is
  // left untouched.
  std::function<bool(const QString&, QString*)> Writer() const {
    return [tools = *this](const QString& folder, QString*) {
      for (const auto& [name, body] : {std::pair{QStringLiteral("vantrel"), tools.converter},
                                       std::pair{QStringLiteral("divxmux"), tools.muxer}}) {
        QFile file(folder + name);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(("#!/bin/sh\n" + std::string(kRecord) + body).c_str());
        // Without the owner execute bit the job cannot start the tool, which
        // ToolThatCannotStartStopsTheRun relies on.
        file.setPermissions(tools.executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      }
      return true;
    };
  }
};

// The calls a fake tool recorded: for each, its working folder and then its words.
std::vector<QStringList> CallsOf(const QString& tool) {
  // Parses the .calls file that kRecord appends to: each call is a cwd= line, one line per
  // argument and a --- line. Empty lines are dropped only before a call's first line, so an empty
  // argument inside a call is kept.
  std::vector<QStringList> calls;
  QStringList current;
  for (const QString& line : QString::fromStdString(ReadFile(tool + QStringLiteral(".calls"))).split('\n')) {
    if (line == QStringLiteral("---")) {
      calls.push_back(current);
      current.clear();
    } else if (!line.isEmpty() || !current.isEmpty()) {
      current << line;
    }
  }
  return calls;
}

class GenerationJobTest : public ::testing::Test {
 protected:
  GenerationJobTest() {
    // The root keeps its trailing slash, so track folders are root + "1/" and so on. Track1Ready
    // is set, so runs go ahead unless a test clears it.
    root = scratch.file(QStringLiteral("work/"));
    inputs.WorkRoot = root;
    inputs.Track1Ready = true;
    inputs.WriteTools = FakeTools{}.Writer();
  }

  // A source video in the scratch folder.
  QString Source(const QString& rate, int audio = 0, const QString& name = QStringLiteral("film.avi")) {
    const QString path = scratch.file(name);
    // A one-second 64x48 source; the bitmaps are still laid out for a 576- or 480-row frame chosen
    // by the rate.
    MakeAvi(path, rate, audio, 1.0, QStringLiteral("64x48"));
    inputs.SourcePath = path;
    return path;
  }

  // Loads a subtitle file into track n (1-based) with the given rate.
  void Track(int n, const QString& name, const std::string& content, const std::string& rate = "25") {
    const QString path = scratch.file(name);
    WriteFile(path, content);
    // n is 1-based here and 0-based in Tracks and lists.
    TrackInput& track = inputs.Tracks[static_cast<std::size_t>(n - 1)];
    track.SubtitlePath = path;
    // Index files go to the muxer as they are, so no list is loaded for them.
    if (!IsIdxTrack(path)) {
      struct Sink : subtitles::MessageSink {
        // Any message from the reader fails the test, so each fixture must parse cleanly.
        void ShowMessage(const std::string& text) override { ADD_FAILURE() << text; }
      } sink;
      lists[static_cast<std::size_t>(n - 1)].LoadFromFile(path.toStdString(), rate, true, 0, sink);
      // The track points into the fixture's lists, which outlive each run.
      track.Subtitles = &lists[static_cast<std::size_t>(n - 1)];
    }
  }

  JobResult Generate() { return RunGenerationJob(inputs, reporter); }

  // The list line the run must write for `line1`/`line2` with the given times.
  static std::string ExpectedLine(const std::string& number, const std::string& times, const std::string& line1,
                                  const std::string& line2, int frameHeight, const render::TrackStyle& style = {}) {
    // Renders the same text with the same style to learn width, height and left edge. It then
    // places the bitmap so its bottom sits BottomMargin rows above the frame's end, each number
    // written with three digits.
    const render::RenderResult r = render::RenderSubtitleBitmap(line1, line2, style, frameHeight, number, false, "");
    return "Converted" + number + ".bmp " + times + " " + ThreeDigits(r.W) + " " + ThreeDigits(r.H) + " " +
           ThreeDigits(r.BitmapLeft) + " " + ThreeDigits(frameHeight - style.BottomMargin - r.H) + "\r\n";
  }

  ScratchFolder scratch;
  QString root;
  JobInputs inputs;
  // TrackInput::Subtitles points in here, so a test can still change a list after loading, as
  // EmptyTrackIsNamed does.
  std::array<subtitles::TSubtitle, 3> lists;
  RecordingReporter reporter;
};

const std::string kSrt =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n"
    "2\r\n00:00:03,520 --> 00:00:04,000\r\nTwo\r\nlines\r\n\r\n";

struct RateCase {
  const char* rate;       // of the source
  const char* rateText;   // as the window hands it to the reader
  bool pal;
  // Start and end as the timecode file writes them: a dot before the start's milliseconds, a colon
  // before the end's.
  const char* times1;
  const char* times2;
};

TEST_F(GenerationJobTest, TimecodeFileForEachRate) {
  // At 25 fps the given times are whole frames and stay as they are. Both NTSC rates write the
  // same whole-frame times. For example, 3.520 s becomes 3.503 s, which is 105 frames at 29.97 fps
  // and 84 at 23.976.
  const RateCase cases[] = {
      {"25", "25", true, "00:00:01.000 00:00:02:000", "00:00:03.520 00:00:04:000"},
      {"24000/1001", "23.976", false, "00:00:01.001 00:00:02:002", "00:00:03.503 00:00:04:004"},
      {"30000/1001", "29.97", false, "00:00:01.001 00:00:02:002", "00:00:03.503 00:00:04:004"},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    Source(QString::fromLatin1(c.rate));
    Track(1, QStringLiteral("film.srt"), kSrt, c.rateText);
    const JobResult result = Generate();
    ASSERT_EQ(result.Status, JobStatus::DoneOk) << result.Message.toStdString();
    // Frame height follows the rate, not the 64x48 source: 576 rows for PAL and 480 for NTSC.
    const int height = c.pal ? 576 : 480;
    const std::string expected =
        TimecodeHeader(c.pal ? 25.0 : 29.97, {0, 0, 0}, {255, 255, 255}) +
        ExpectedLine("00001", c.times1, "Hello", "", height) + ExpectedLine("00002", c.times2, "Two", "lines", height);
    EXPECT_EQ(ReadFile(root + QStringLiteral("1/Converted.sub")), expected);
    EXPECT_NE(expected.find(c.pal ? "FRAMERATE\tPAL\r\n" : "FRAMERATE\tNTSC\r\n"), std::string::npos);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("1/Converted00002.bmp")));
  }
}

TEST_F(GenerationJobTest, MicroDvdTrackAndEntryNames) {
  Source(QStringLiteral("25"));
  std::string text;
  // Entry k runs from frame 25k to 25k + 12, and | splits its two lines. At 25 fps, entry 10 is
  // frames 250 to 262, that is 10.000 s to 10.480 s.
  for (int k = 1; k <= 12; ++k) text += "{" + std::to_string(25 * k) + "}{" + std::to_string(25 * k + 12) + "}Entry " + std::to_string(k) + "|second\n";
  Track(1, QStringLiteral("film.txt"), text);
  const JobResult result = Generate();
  ASSERT_EQ(result.Status, JobStatus::DoneOk) << result.Message.toStdString();
  const std::string timecodes = ReadFile(root + QStringLiteral("1/Converted.sub"));
  EXPECT_NE(timecodes.find(ExpectedLine("00010", "00:00:10.000 00:00:10:480", "Entry 10", "second", 576)), std::string::npos);
  // Bitmap names carry five-digit entry numbers, up to 00012 here.
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("1/Converted00012.bmp")));
  EXPECT_EQ(reporter.progressMaximum, 100);  // the mux comes last
  // The first stage names the track and its entry count.
  EXPECT_EQ(reporter.stages.first(), QStringLiteral("Track 1: rendering 12 entries"));
}

TEST_F(GenerationJobTest, SuccessMessageCaptionsAndScripts) {
  const QString source = Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  const JobResult result = Generate();
  ASSERT_EQ(result.Status, JobStatus::DoneOk);
  const QString output = scratch.file(QStringLiteral("ferlin.divx"));
  EXPECT_EQ(result.OutputPath, output);
  // The closing text joins its lines with \r and shows the work root without its trailing slash.
  EXPECT_EQ(reporter.texts(), QStringList{QStringLiteral("All Done !\rAvi Generated : ") + output +
                                          QStringLiteral("\rTemp Folder Used : ") + scratch.file(QStringLiteral("work"))});
  // The caption changes while the run works and is put back at the end.
  EXPECT_EQ(reporter.captions.first(), QStringLiteral("Ferlin By Morvane ...Processing avi"));
  EXPECT_EQ(reporter.captions.last(), QStringLiteral("Ferlin By Morvane"));

  const QString folder1 = root + QStringLiteral("1/");
  // The converter ran in the track folder with exactly two arguments.
  const std::vector<QStringList> converted = CallsOf(folder1 + QStringLiteral("vantrel"));
  ASSERT_EQ(converted.size(), 1u);
  // The recorded working folder has no trailing slash, so the expected one is chopped.
  QString cwd = folder1;
  cwd.chop(1);
  EXPECT_EQ(converted[0], (QStringList{QStringLiteral("cwd=") + cwd, folder1 + QStringLiteral("Converted.sub"),
                                       folder1 + QStringLiteral("t.xsub")}));
  // The replay script changes into the track folder, then runs the same words quoted by the job's
  // own ShellQuote and ShellCommandLine.
  EXPECT_EQ(ReadFile(folder1 + QStringLiteral("vantrel.sh")),
            "#!/bin/sh\ncd " + ShellQuote(folder1.toStdString()) + "\n" +
                ShellCommandLine({folder1 + QStringLiteral("vantrel"), folder1 + QStringLiteral("Converted.sub"),
                                  folder1 + QStringLiteral("t.xsub")}) + "\n");
  // The default mux line for one text track: -v with the video, then -s with a three-word name
  // ending in the language code, then the track file, then -o with the output beside the source.
  const QStringList muxLine = {folder1 + QStringLiteral("divxmux"), QStringLiteral("-v"), source,
                               QStringLiteral("-s"), QStringLiteral("(Subtitle"), QStringLiteral("-"),
                               QStringLiteral("en;02)"), folder1 + QStringLiteral("t.xsub"), QStringLiteral("-o"), output};
  // Unlike vantrel.sh, the mux script does not change folder.
  EXPECT_EQ(ReadFile(folder1 + QStringLiteral("divxmux.sh")), "#!/bin/sh\n" + ShellCommandLine(muxLine) + "\n");
  EXPECT_EQ(reporter.lastProgress, 50);  // read from the muxer's PROGRESS lines
}

TEST_F(GenerationJobTest, AudioOptionsAndAnIdxTrack) {
  // Two audio streams in the source add one "-a #n source" group each, placed before the
  // subtitles.
  const QString source = Source(QStringLiteral("25"), 2);
  Track(1, QStringLiteral("film.srt"), kSrt);
  Track(2, QStringLiteral("film.IDX"), "# VobSub index file, v7\n");
  // Only the leading code of the language text reaches the mux name, so "fr FRENCH" gives fr;02).
  inputs.Tracks[1].Language = QStringLiteral("fr FRENCH");
  const JobResult result = Generate();
  ASSERT_EQ(result.Status, JobStatus::DoneOk) << result.Message.toStdString();
  const QString folder1 = root + QStringLiteral("1/");
  const std::vector<QStringList> muxed = CallsOf(folder1 + QStringLiteral("divxmux"));
  ASSERT_EQ(muxed.size(), 1u);
  // mid(1) drops the recorded cwd line.
  EXPECT_EQ(muxed[0].mid(1),
            (QStringList{QStringLiteral("-v"), source, QStringLiteral("-a"), QStringLiteral("#1"), source,
                         QStringLiteral("-a"), QStringLiteral("#2"), source, QStringLiteral("-s"),
                         QStringLiteral("(Subtitle"), QStringLiteral("-"), QStringLiteral("en;02)"),
                         folder1 + QStringLiteral("t.xsub"), QStringLiteral("-s"), QStringLiteral("(Subtitle"),
                         QStringLiteral("-"), QStringLiteral("fr;02)"), scratch.file(QStringLiteral("film.IDX")),
                         QStringLiteral("-o"), scratch.file(QStringLiteral("ferlin.divx"))}));
  // The IDX track is neither rendered nor converted.
  EXPECT_EQ(CallsOf(folder1 + QStringLiteral("vantrel")).size(), 1u);
  // Nothing is written for track 2.
  EXPECT_TRUE(QDir(root + QStringLiteral("2")).isEmpty());
}

TEST_F(GenerationJobTest, OnlyLeadingTracksCount) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  // Track 3 is set while track 2 is empty. Only the leading tracks are used, so a single -s
  // appears and no folder 3 is made.
  Track(3, QStringLiteral("third.srt"), kSrt);
  ASSERT_EQ(Generate().Status, JobStatus::DoneOk);
  const std::vector<QStringList> muxed = CallsOf(root + QStringLiteral("1/divxmux"));
  ASSERT_EQ(muxed.size(), 1u);
  EXPECT_EQ(muxed[0].count(QStringLiteral("-s")), 1);
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("3")));
  // CountTracks stops at the first empty path, so a, empty, c counts 1.
  EXPECT_EQ(CountTracks({QStringLiteral("a"), QString(), QStringLiteral("c")}), 1);
  EXPECT_EQ(CountTracks({QString(), QStringLiteral("b"), QStringLiteral("c")}), 0);
  EXPECT_EQ(CountTracks({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), 3);
}

TEST_F(GenerationJobTest, NotReadyKeepsFoldersAndTools) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  // Refused after the tools were written: both scripts exist, but nothing was rendered.
  inputs.Track1Ready = false;
  const JobResult result = Generate();
  EXPECT_EQ(result.Status, JobStatus::Refused);
  EXPECT_EQ(reporter.texts(), QStringList{QStringLiteral("Please load an Srt/Sub/Txt file.")});
  EXPECT_EQ(reporter.captions.last(), QStringLiteral("Ferlin By Morvane"));
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("1/vantrel")));
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("1/divxmux")));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("1/Converted.sub")));
}

TEST_F(GenerationJobTest, EmptyTrackIsNamed) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  Track(2, QStringLiteral("empty.txt"), "{1}{2}x\n");
  // The list is emptied after loading, so track 2 reaches the job with no entries. The check stops
  // the run before any converter call, even for track 1.
  lists[1].Clear();
  const JobResult result = Generate();
  EXPECT_EQ(result.Status, JobStatus::Refused);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_TRUE(reporter.messages[0].text.startsWith(QStringLiteral("Track 2 has no subtitle entries")))
      << reporter.messages[0].text.toStdString();
  EXPECT_TRUE(CallsOf(root + QStringLiteral("1/vantrel")).empty());
}

TEST_F(GenerationJobTest, BitmapOutsideTheFrameStopsBeforeAnyTool) {
  Source(QStringLiteral("30000/1001"));  // NTSC: 480 rows
  Track(1, QStringLiteral("film.srt"), kSrt, "29.97");
  Track(2, QStringLiteral("second.srt"), kSrt, "29.97");
  // A bottom margin of 500 on a 480-row frame pushes track 2's bitmaps off the frame. The refusal
  // comes before any tool runs, so track 1 is not converted and track 2 gets no timecode file.
  inputs.Tracks[1].ReadTrackStyle = [] {
    render::TrackStyle style;
    style.BottomMargin = 500;
    return style;
  };
  const JobResult result = Generate();
  EXPECT_EQ(result.Status, JobStatus::Refused);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_TRUE(reporter.messages[0].text.startsWith(QStringLiteral("Track 2, entry 1: its bitmap")))
      << reporter.messages[0].text.toStdString();
  EXPECT_TRUE(CallsOf(root + QStringLiteral("1/vantrel")).empty());
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("2/Converted.sub")));
}

TEST_F(GenerationJobTest, ZeroFpsIsShownOnceAndStops) {
  const QString source = scratch.file(QStringLiteral("sound.avi"));
  // An audio-only file has no frame rate, so the job shows one message and stops.
  ASSERT_EQ(RunProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", "-c:a", "mp3", source}), 0);
  inputs.SourcePath = source;
  Track(1, QStringLiteral("film.srt"), kSrt);
  const JobResult result = Generate();
  EXPECT_EQ(result.Status, JobStatus::Refused);
  EXPECT_EQ(reporter.texts(), QStringList{QStringLiteral("0 Fps !!!")});
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("1/Converted.sub")));
}

TEST_F(GenerationJobTest, TimesFromTenHoursOnAreRefused) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"),
        kSrt + "3\r\n10:00:00,000 --> 10:00:01,000\r\nLate\r\n\r\n");
  const JobResult result = Generate();
  EXPECT_EQ(result.Status, JobStatus::Refused);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_TRUE(reporter.messages[0].text.startsWith(QStringLiteral("Track 1, entry 3: the time 010:00:00.000")))
      << reporter.messages[0].text.toStdString();
  EXPECT_TRUE(CallsOf(root + QStringLiteral("1/vantrel")).empty());
}

TEST_F(GenerationJobTest, FailingMuxerWithAnOldOutputIsAFailure) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  const QString output = scratch.file(QStringLiteral("ferlin.divx"));
  WriteFile(output, "an earlier run's result");
  for (const char* muxer : {kMuxerFails, kMuxerSilent}) {
    // A fresh reporter for each muxer, so messages holds only that run's report.
    reporter = {};
    inputs.WriteTools = FakeTools{kConverterOk, muxer}.Writer();
    const JobResult result = Generate();
    EXPECT_EQ(result.Status, JobStatus::Failed);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_TRUE(reporter.messages[0].text.startsWith(
        QStringLiteral("Seems that DivxMux Cannot handle this avi... Sorry!\r")));
    EXPECT_EQ(ReadFile(output), "an earlier run's result");
  }
  // After the loop the reporter holds the silent muxer's run, whose message names the output it
  // never wrote.
  EXPECT_EQ(reporter.messages[0].text, QStringLiteral("Seems that DivxMux Cannot handle this avi... Sorry!\r") +
                                           QStringLiteral("divxmux wrote no ") + output);
}

TEST_F(GenerationJobTest, MuxerErrorTextIsReported) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  inputs.WriteTools = FakeTools{kConverterOk, kMuxerFails}.Writer();
  Generate();
  // Whatever the muxer wrote to standard error follows the fixed message after a \r.
  EXPECT_EQ(reporter.texts(), QStringList{QStringLiteral("Seems that DivxMux Cannot handle this avi... Sorry!\r"
                                                         "divxmux: cannot read the video")});
}

TEST_F(GenerationJobTest, FailingConverterStopsBeforeTheMux) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  inputs.WriteTools = FakeTools{kConverterFails, kMuxerOk}.Writer();
  const JobResult result = Generate();
  EXPECT_EQ(result.Status, JobStatus::Failed);
  EXPECT_EQ(reporter.texts(), QStringList{QStringLiteral("Seems that DivxMux Cannot handle this avi... Sorry!\r"
                                                         "vantrel, track 1: Cannot parse, (POSITION)")});
  // The converter's failure ends the run before the muxer is called.
  EXPECT_TRUE(CallsOf(root + QStringLiteral("1/divxmux")).empty());
}

TEST_F(GenerationJobTest, ToolThatCannotStartStopsTheRun) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  FakeTools tools;
  tools.executable = false;
  inputs.WriteTools = tools.Writer();
  const JobResult result = Generate();
  EXPECT_EQ(result.Status, JobStatus::Failed);
  ASSERT_EQ(reporter.messages.size(), 1u);
  // A tool that cannot start gives this fixed text with the caption Error, and no output is made.
  EXPECT_EQ(reporter.messages[0].text, QStringLiteral("Couldnt execute the application"));
  EXPECT_EQ(reporter.messages[0].caption, QStringLiteral("Error"));
  EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("ferlin.divx"))));
}

TEST_F(GenerationJobTest, CleanupRemovesTrackFoldersThenTheRoot) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  // A track folder left by an earlier run with three tracks goes as well.
  QDir().mkpath(root + QStringLiteral("3"));
  WriteFile(root + QStringLiteral("3/Converted00001.bmp"), "old");
  inputs.DeleteTempFiles = true;
  // Cleanup removes every numbered track folder, then the root once it is empty.
  ASSERT_EQ(Generate().Status, JobStatus::DoneOk);
  EXPECT_FALSE(QFileInfo::exists(root));
  EXPECT_TRUE(QFileInfo::exists(scratch.file(QStringLiteral("ferlin.divx"))));
}

TEST_F(GenerationJobTest, CleanupLeavesFilesOfTheUserInTheRoot) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  QDir().mkpath(root);
  // A file of the user's in the root keeps the root in place, while the track folders still go.
  WriteFile(root + QStringLiteral("notes.txt"), "mine");
  inputs.DeleteTempFiles = true;
  ASSERT_EQ(Generate().Status, JobStatus::DoneOk);
  EXPECT_EQ(ReadFile(root + QStringLiteral("notes.txt")), "mine");
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("1")));
}

TEST_F(GenerationJobTest, ShellCharactersInPathsAndTheScriptsReplayTheRun) {
  // A quote, command substitution, backticks and a semicolon in the folder name must reach the
  // tools as plain text.
  const QString folder = scratch.file(QStringLiteral("it's a $(touch pwned) `x`; folder"));
  QDir().mkpath(folder);
  const QString source = folder + QStringLiteral("/my film.avi");
  MakeAvi(source, QStringLiteral("25"), 1, 1.0, QStringLiteral("64x48"));
  inputs.SourcePath = source;
  Track(1, QStringLiteral("sub's $1.srt"), kSrt);
  root = folder + QStringLiteral("/work root/");
  inputs.WorkRoot = root;
  const JobResult result = Generate();
  ASSERT_EQ(result.Status, JobStatus::DoneOk) << result.Message.toStdString();
  EXPECT_EQ(result.OutputPath, folder + QStringLiteral("/ferlin.divx"));

  // Running the two scripts by hand repeats the calls the run made.
  const QString folder1 = root + QStringLiteral("1/");
  const std::vector<QStringList> converted = CallsOf(folder1 + QStringLiteral("vantrel"));
  const std::vector<QStringList> muxed = CallsOf(folder1 + QStringLiteral("divxmux"));
  ASSERT_EQ(RunProgram(QStringLiteral("/bin/sh"), {folder1 + QStringLiteral("vantrel.sh")}), 0);
  // divxmux.sh has no cd, so it runs from the track folder to record the same cwd as the job's
  // call.
  ASSERT_EQ(RunProgram(QStringLiteral("/bin/sh"), {folder1 + QStringLiteral("divxmux.sh")}, nullptr, nullptr, folder1), 0);
  const std::vector<QStringList> convertedAgain = CallsOf(folder1 + QStringLiteral("vantrel"));
  const std::vector<QStringList> muxedAgain = CallsOf(folder1 + QStringLiteral("divxmux"));
  ASSERT_EQ(convertedAgain.size(), 2u);
  ASSERT_EQ(muxedAgain.size(), 2u);
  // The second recorded call of each tool equals the job's own, word for word.
  EXPECT_EQ(convertedAgain[1], converted[0]);
  EXPECT_EQ(muxedAgain[1], muxed[0]);
  // The touch inside the folder name never ran, neither during the job nor from the scripts.
  EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("pwned"))));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pwned")));
}

TEST_F(GenerationJobTest, CancelDuringRendering) {
  Source(QStringLiteral("25"));
  Track(1, QStringLiteral("film.srt"), kSrt);
  // With cancelAfterPumps at 0 the reporter cancels at once. The test expects that to stop the run
  // while rendering, before the converter, with the caption restored.
  reporter.cancelAfterPumps = 0;
  const JobResult result = Generate();
  EXPECT_EQ(result.Status, JobStatus::Cancelled);
  EXPECT_TRUE(CallsOf(root + QStringLiteral("1/vantrel")).empty());
  EXPECT_EQ(reporter.captions.last(), QStringLiteral("Ferlin By Morvane"));
}

}  // namespace
}  // namespace ferlin::job

/*
 * Tests the analysis of source videos: rounding to three decimals, choosing a rate from per-second
 * frame counts, mapping whole-number counts to known rates, and reading declared rates, measured
 * rates and audio stream counts from files. The files are made on the fly with MakeAvi, using a
 * small 64x48 picture to keep encoding quick. Unreadable and audio-only files check the values
 * that mean "nothing found": -1 for streams, and 0.0 for rates.
 */
#include "job/source_analysis.h"

#include "job_fixtures.h"

#include <gtest/gtest.h>

namespace ferlin::job {
namespace {

using testing::MakeAvi;
using testing::ScratchFolder;

// 24000/1001 is 23.97602..., which rounds to 23.976. 0.0135 is 13.5 thousandths, which goes up to
// the even 14.
TEST(RoundToThreeDecimals, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundToThreeDecimals(25.0004), 25.0);
  EXPECT_EQ(RoundToThreeDecimals(29.97003), 29.97);
  EXPECT_EQ(RoundToThreeDecimals(24000.0 / 1001.0), 23.976);
  EXPECT_EQ(RoundToThreeDecimals(0.0125), 0.012);  // 12.5 thousandths, to the even 12
  EXPECT_EQ(RoundToThreeDecimals(0.0135), 0.014);
}

// In the first list, the last value followed by two equal ones is the 30 at the fifth position.
// The 25, 26 and 27 after it never repeat, so 30 wins. A list with no such run, like 1 to 10, or
// an empty list gives 0.
TEST(SampleMode, LatestValueFollowedByTwoEqualOnes) {
  EXPECT_EQ(SampleMode({25, 25, 25, 30, 30, 30, 30, 25, 26, 27}), 30);
  EXPECT_EQ(SampleMode({25, 26, 25, 26, 25, 26, 0, 0, 0, 0}), 0);
  EXPECT_EQ(SampleMode({24, 24, 23, 24, 24, 24, 24, 24, 23, 24}), 24);
  EXPECT_EQ(SampleMode({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0);
  EXPECT_EQ(SampleMode({}), 0);
}

// 23 and 24 both map to 23.976, 29 and 30 both map to 29.97, and 25 stays 25.0. Any other count,
// such as 50 or 0, gives 0.0.
TEST(MapMeasuredRate, KnownRatesOnly) {
  EXPECT_EQ(MapMeasuredRate(23), 23.976);
  EXPECT_EQ(MapMeasuredRate(24), 23.976);
  EXPECT_EQ(MapMeasuredRate(29), 29.97);
  EXPECT_EQ(MapMeasuredRate(30), 29.97);
  EXPECT_EQ(MapMeasuredRate(25), 25.0);
  EXPECT_EQ(MapMeasuredRate(50), 0.0);
  EXPECT_EQ(MapMeasuredRate(0), 0.0);
}

struct RateCase {
  const char* rate;
  double declared;  // what ReadSourceFrameRate gives
  double measured;  // what the timestamp measurement gives
  // pal is what IsPal gives for the declared rate.
  bool pal;
};

TEST(SourceAnalysis, RatesOfGeneratedVideos) {
  ScratchFolder folder;
  // At 50 fps the declared rate is 50.0, but the measured rate is 0.0 and the file is not PAL.
  // Only 25 counts as PAL here.
  const RateCase cases[] = {
      {"25", 25.0, 25.0, true},
      {"24000/1001", 23.976, 23.976, false},
      {"30000/1001", 29.97, 29.97, false},
      {"50", 50.0, 0.0, false},
  };
  for (const RateCase& c : cases) {
    // The '/' in a rate would make a subfolder, so it is replaced. For example, "24000/1001" gives
    // "rate 24000_1001.avi".
    const QString path = folder.file(QStringLiteral("rate %1.avi").arg(QString::fromLatin1(c.rate).replace('/', '_')));
    MakeAvi(path, QString::fromLatin1(c.rate), 0, 11.0, QStringLiteral("64x48"));
    EXPECT_EQ(ReadSourceFrameRate(path.toStdString()), c.declared) << c.rate;
    EXPECT_EQ(MeasurePlaybackFrameRate(path.toStdString()), c.measured) << c.rate;
    EXPECT_EQ(IsPal(ReadSourceFrameRate(path.toStdString())), c.pal) << c.rate;
  }
}

TEST(SourceAnalysis, MeasurementCountsFramesPerSecond) {
  ScratchFolder folder;
  const QString path = folder.file(QStringLiteral("short.avi"));
  MakeAvi(path, QStringLiteral("25"), 0, 3.0, QStringLiteral("64x48"));
  // Three seconds of video, then seven empty ones: 0 is the value seen three times last.
  EXPECT_EQ(MeasureFrameSamples(path.toStdString()), (std::vector<int>{25, 25, 25, 0, 0, 0, 0, 0, 0, 0}));
  // So a three-second video, even though it plays at 25 fps, has no measured rate.
  EXPECT_EQ(MeasurePlaybackFrameRate(path.toStdString()), 0.0);
}

TEST(SourceAnalysis, AudioStreamsAreTheStreamsBesidesTheFirst) {
  ScratchFolder folder;
  // 0, 1 and 2 tones make files with 1, 2 and 3 streams, and the count leaves out the video
  // stream.
  for (int audio : {0, 1, 2}) {
    const QString path = folder.file(QStringLiteral("audio%1.avi").arg(audio));
    MakeAvi(path, QStringLiteral("25"), audio, 1.0, QStringLiteral("64x48"));
    EXPECT_EQ(CountSourceAudioStreams(path.toStdString()), audio);
  }
}

TEST(SourceAnalysis, UnreadableFiles) {
  ScratchFolder folder;
  const QString missing = folder.file(QStringLiteral("missing.avi"));
  // A file that is missing or is not a video gives -1 streams, a rate of 0.0 and no samples. The
  // -1 tells an unreadable file apart from a readable one with no audio.
  EXPECT_EQ(CountSourceAudioStreams(missing.toStdString()), -1);
  EXPECT_EQ(ReadSourceFrameRate(missing.toStdString()), 0.0);
  testing::WriteFile(folder.file(QStringLiteral("text.avi")), "this is no video\n");
  EXPECT_EQ(CountSourceAudioStreams(folder.file(QStringLiteral("text.avi")).toStdString()), -1);
  EXPECT_EQ(ReadSourceFrameRate(folder.file(QStringLiteral("text.avi")).toStdString()), 0.0);
  EXPECT_TRUE(MeasureFrameSamples(missing.toStdString()).empty());
}

TEST(SourceAnalysis, AudioOnlyFileHasNoRate) {
  ScratchFolder folder;
  const QString path = folder.file(QStringLiteral("sound.avi"));
  QByteArray errors;
  // A single mp3 stream with no video: there is no rate, and no audio stream is counted, since
  // only streams after the first count.
  ASSERT_EQ(testing::RunProgram(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", "-c:a", "mp3", path}, nullptr,
                                &errors),
            0)
      << errors.toStdString();
  EXPECT_EQ(ReadSourceFrameRate(path.toStdString()), 0.0);
  EXPECT_EQ(CountSourceAudioStreams(path.toStdString()), 0);
}

}  // namespace
}  // namespace ferlin::job

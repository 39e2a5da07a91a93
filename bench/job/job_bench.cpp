// The whole generation job on a generated AVI and a 1,500-entry subtitle track, with the
// carried converter and muxer. Reports the seconds of each stage (render, timecode,
// convert, mux) and every figure as a ratio to copying the source file, which is measured
// right before each run on the same machine.
#include "job/generation_job.h"
#include "job/source_analysis.h"
#include "subtitles/subtitle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// 1,500 entries at 0.2 s apart give the last one a start of 1 + 1,499 × 0.2 = 300.8 s.
constexpr int kEntries = 1500;
constexpr double kSpacing = 0.2;  // seconds between entry starts
const QString kFolder = QStringLiteral(JOB_BENCH_WORK_ROOT "/");

// Drops every report the job makes except the text of the latest message, which stays in `last`.
class QuietReporter final : public ferlin::job::JobReporter {
 public:
  void ShowMessage(const QString& text, ferlin::job::MessageKind, const QString&) override { last = text; }
  void SetCaption(const QString&) override {}
  void StageStarted(const QString&) override {}
  void SetProgressRange(int, int) override {}
  void SetProgress(int) override {}
  QString last;
};

// Rounds to the nearest millisecond and writes SRT time with a comma, e.g. 1.2 s gives 1200 ms and
// "00:00:01,200".
QString Clock(double seconds) {
  const long long ms = static_cast<long long>(seconds * 1000 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return QString::fromLatin1(text);
}

// The source video and the subtitle file, made once.
bool MakeInputs(QString* error) {
  QDir().mkpath(kFolder);
  // The last entry ends at 300.8 + 0.18 = 300.98 s, so 302 s of video covers the whole track.
  const double seconds = kEntries * kSpacing + 2;
  // The source is made only when absent and is kept for later runs, while the subtitle file is
  // written again on every call.
  if (!QFile::exists(kFolder + QStringLiteral("source.avi"))) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=size=720x576:rate=25:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                  QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "mpeg4", "-vtag", "DX50", "-q:v", "8",
                  "-c:a", "mp3", kFolder + QStringLiteral("source.avi")});
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitCode() != 0) {
      *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
      return false;
    }
  }
  QFile srt(kFolder + QStringLiteral("track.srt"));
  if (!srt.open(QIODevice::WriteOnly)) return false;
  for (int k = 0; k < kEntries; ++k) {
    const double start = 1 + k * kSpacing;
    // The first arg fills both %1 places with the entry number; the second fills %2 to %4, where
    // only entries with odd k get a second line.
    srt.write(QStringLiteral("%1\r\n%2 --> %3\r\nSubtitle number %1 of the benchmark\r\n%4\r\n\r\n")
                  .arg(k + 1)
                  .arg(Clock(start), Clock(start + kSpacing * 0.9),
                       k % 2 ? QStringLiteral("with a second line") : QString())
                  .toUtf8());
  }
  return true;
}

void BM_GenerationJob(benchmark::State& state) {
  QString error;
  if (!MakeInputs(&error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  const QString source = kFolder + QStringLiteral("source.avi");
  // The track is loaded at the source's own frame rate, passed as text with 15 significant digits
  // so the rate survives the conversion.
  const double rate = ferlin::job::ReadSourceFrameRate(source.toStdString());
  struct Sink : ferlin::subtitles::MessageSink {
    void ShowMessage(const std::string&) override {}
  } sink;
  ferlin::subtitles::TSubtitle list;
  list.LoadFromFile((kFolder + QStringLiteral("track.srt")).toStdString(), QString::number(rate, 'g', 15).toStdString(),
                    true, 0, sink);

  ferlin::job::JobInputs inputs;
  inputs.SourcePath = source;
  inputs.Track1Ready = true;
  inputs.WorkRoot = kFolder + QStringLiteral("tmp99");
  inputs.Tracks[0].SubtitlePath = kFolder + QStringLiteral("track.srt");
  inputs.Tracks[0].Subtitles = &list;

  double copy = 0, render = 0, timecode = 0, convert = 0, mux = 0, total = 0;
  // Each iteration times one copy of the source first and then the job, so both run in the same
  // state of the machine.
  for (auto _ : state) {
    // The baseline: one copy of the source file.
    QFile::remove(kFolder + QStringLiteral("copy.avi"));
    QElapsedTimer timer;
    timer.start();
    QFile::copy(source, kFolder + QStringLiteral("copy.avi"));
    copy += static_cast<double>(timer.nsecsElapsed()) / 1e9;

    QuietReporter reporter;
    timer.start();
    const ferlin::job::JobResult result = ferlin::job::RunGenerationJob(inputs, reporter);
    total += static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Any status but DoneOk ends the benchmark with the job's message; the stage times of a failed
    // run are never added.
    if (result.Status != ferlin::job::JobStatus::DoneOk) {
      state.SkipWithError(result.Message.toStdString().c_str());
      return;
    }
    render += result.Times.Render;
    timecode += result.Times.Timecode;
    convert += result.Times.Convert;
    mux += result.Times.Mux;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["entries"] = kEntries;
  state.counters["source_MB"] = static_cast<double>(QFile(source).size()) / 1e6;
  state.counters["copy_s"] = copy / n;
  state.counters["render_s"] = render / n;
  state.counters["timecode_s"] = timecode / n;
  state.counters["convert_s"] = convert / n;
  state.counters["mux_s"] = mux / n;
  state.counters["total_s"] = total / n;
  // Ratios of the sums over all iterations, which equal the ratios of the average times.
  state.counters["render_x_copy"] = render / copy;
  state.counters["convert_x_copy"] = convert / copy;
  state.counters["mux_x_copy"] = mux / copy;
  state.counters["total_x_copy"] = total / copy;
}
BENCHMARK(BM_GenerationJob)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Set before the application is built, so it starts with no display attached.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Cost of rendering and saving subtitle bitmaps.
//
// - Outline width 4 against width 1 for a typical two-line entry, rendered and written: the
//   outline is a dilation of the text mask, so the wider outline must cost at most twice as
//   much (drawing the text (2w + 1)^2 times would cost far more).
// - Entries per second for a 1,500-entry track rendered and written.
// The ratio is printed at the end; both sides are measured in the same run.
#include "render/bitmap_renderer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ferlin::render;

namespace {

fs::path BenchFolder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("ferlin-render-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

const char* kLine1 = "I told you, we leave at dawn -";
const char* kLine2 = "with or without the others.";

void BM_TwoLineEntry(benchmark::State& state) {
  TrackStyle style;
  style.OutlineWidth = static_cast<int>(state.range(0));
  const std::string folder = BenchFolder().string();
  for (auto _ : state) {
    RenderResult r = RenderSubtitleBitmap(kLine1, kLine2, style, kPalFrameHeight, "00001", true, folder);
    if (!r.Ok) state.SkipWithError(r.Error.c_str());
    benchmark::DoNotOptimize(r.W);
  }
}
BENCHMARK(BM_TwoLineEntry)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// The outline as the drawing steps state it, the text drawn (2w + 1)^2 times per line, for
// comparison with the dilation (BM_TwoLineEntryPicture).
void BM_RepeatedDrawingPicture(benchmark::State& state) {
  TrackStyle style;
  style.OutlineWidth = static_cast<int>(state.range(0));
  const int w = style.OutlineWidth;
  const RenderResult shape = RenderSubtitleBitmap(kLine1, kLine2, style, kPalFrameHeight, "", false, "");
  const int w1 = (MeasureText(kLine1, style).Width + 1) / 2 * 2;
  const int w2 = (MeasureText(kLine2, style).Width + 1) / 2 * 2;
  const int h1 = (MeasureText(kLine1, style).Height + 1) / 2 * 2;
  for (auto _ : state) {
    QImage picture(shape.W, shape.H, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    for (int dx = 0; dx <= 2 * w; ++dx)
      for (int dy = 0; dy <= 2 * w; ++dy) DrawTextLine(picture, (shape.W - w1) / 2 + dx, dy, kLine1, style, {});
    DrawTextLine(picture, (shape.W - w1) / 2 + w, w, kLine1, style, style.TextColor);
    for (int dx = 0; dx <= 2 * w; ++dx)
      for (int dy = 0; dy <= 2 * w; ++dy)
        DrawTextLine(picture, (shape.W - w2) / 2 + dx, h1 + style.LineGap + dy, kLine2, style, {});
    DrawTextLine(picture, (shape.W - w2) / 2 + w, h1 + style.LineGap + w, kLine2, style, style.TextColor);
    benchmark::DoNotOptimize(picture.constBits());
  }
}
BENCHMARK(BM_RepeatedDrawingPicture)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_TwoLineEntryPicture(benchmark::State& state) {
  TrackStyle style;
  style.OutlineWidth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RenderResult r = RenderSubtitleBitmap(kLine1, kLine2, style, kPalFrameHeight, "", false, "");
    benchmark::DoNotOptimize(r.W);
  }
}
BENCHMARK(BM_TwoLineEntryPicture)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_Track1500(benchmark::State& state) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 1500; ++i)
    entries.emplace_back("Line " + std::to_string(i) + (i % 3 ? ": a rather longer first line here" : ""),
                         i % 2 ? "and its second line" : "");
  TrackStyle style;
  const std::string folder = BenchFolder().string();
  std::vector<std::string> numbers;
  for (std::size_t i = 1; i <= entries.size(); ++i) {
    const std::string digits = std::to_string(i);
    numbers.push_back(std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string& number = numbers[i];
      RenderResult r =
          RenderSubtitleBitmap(entries[i].first, entries[i].second, style, kPalFrameHeight, number, true, folder);
      if (!r.Ok) state.SkipWithError(r.Error.c_str());
    }
  }
  state.counters["entries_per_second"] =
      benchmark::Counter(static_cast<double>(entries.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Track1500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the CPU and real time per iteration of every run for the ratio at the end. The ratio
// is judged on CPU time: the machine is shared, and wall time also holds the disk's waits.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
      real[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpu, real;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(BenchFolder());
  // BM_Track1500 reports in milliseconds.
  for (const auto& [name, cpu] : reporter.cpu)
    if (name.starts_with("BM_Track1500") && cpu > 0)
      std::printf("1,500-entry track rendered and written: %.0f entries/s CPU, %.0f entries/s wall\n",
                  1500 * 1e3 / cpu, 1500 * 1e3 / reporter.real[name]);
  const char* one = "BM_TwoLineEntry/1";
  const char* four = "BM_TwoLineEntry/4";
  if (reporter.cpu.count(one) && reporter.cpu.count(four) && reporter.cpu[one] > 0 && reporter.real[one] > 0) {
    const double ratio = reporter.cpu[four] / reporter.cpu[one];
    std::printf("outline width 4 / width 1 cost ratio: %.2f CPU, %.2f wall (at most 2.00 wanted: %s)\n", ratio,
                reporter.real[four] / reporter.real[one], ratio <= 2.0 ? "met" : "NOT MET");
  }
  const char* literal = "BM_RepeatedDrawingPicture/4";
  const char* dilated = "BM_TwoLineEntryPicture/4";
  if (reporter.cpu.count(literal) && reporter.cpu.count(dilated) && reporter.cpu[dilated] > 0)
    std::printf("width 4 picture: repeated drawing / dilation CPU ratio: %.1f\n",
                reporter.cpu[literal] / reporter.cpu[dilated]);
  // The verdict is printed, not returned: one noisy run must not stop the other benchmarks.
  return 0;
}

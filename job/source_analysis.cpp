/*
 * Finds a source video's frame rate and counts its streams using libavformat. The declared rate of
 * stream 0, rounded to three decimals, is used when that stream is video and the rate is nonzero.
 * Otherwise the rate is measured: video packets are counted per second over the first ten seconds,
 * and the most repeated count is mapped to 23.976, 25 or 29.97. Every failure gives 0.
 */
#include "job/source_analysis.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cfenv>
#include <cmath>
#include <memory>

namespace ferlin::job {
namespace {

constexpr int kMeasuredSeconds = 10;

struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

FormatPtr OpenInput(const std::string& path) {
  // Sets libav's global log level, limiting its output to errors, on every open.
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  return FormatPtr(context);
}

double RateOf(const AVStream* stream) {
  AVRational rate = stream->avg_frame_rate;
  // Falls back from avg_frame_rate to r_frame_rate when the first has a non-positive part; if both
  // are invalid, the result is 0.
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return 0.0;
  return av_q2d(rate);
}

}  // namespace

double RoundToThreeDecimals(double rate) {
  // nearbyint rounds in the current mode; the default mode sends halves to the even side.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // Example: 24000/1001 = 23.976023... becomes 23976 / 1000 = 23.976.
  const double rounded = std::nearbyint(rate * 1000.0) / 1000.0;
  // Restores the caller's rounding mode.
  std::fesetround(saved);
  return rounded;
}

int SampleMode(const std::vector<int>& samples) {
  int mode = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    int later = 0;
    for (std::size_t j = i + 1; j < samples.size(); ++j) {
      if (samples[j] == samples[i]) ++later;
    }
    // Takes a value that appears at least three times; a later qualifying value overrides an
    // earlier one. Example: {25,25,25,24,24,24} gives 24, and with no such value the result is 0.
    if (later >= 2) mode = samples[i];
  }
  return mode;
}

double MapMeasuredRate(int mode) {
  switch (mode) {
    case 23:
    case 24:
      return 23.976;
    case 29:
    case 30:
      return 29.97;
    case 25:
      return 25.0;
    default:
      return 0.0;
  }
}

std::vector<int> MeasureFrameSamples(const std::string& path) {
  FormatPtr input = OpenInput(path);
  if (!input) return {};
  int video = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      video = static_cast<int>(i);
      break;
    }
  }
  if (video < 0) return {};
  const AVRational timeBase = input->streams[video]->time_base;

  std::vector<int> samples(kMeasuredSeconds, 0);
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                        [](AVPacket* p) { av_packet_free(&p); });
  if (!packet) return {};
  bool haveFirst = false;
  int64_t first = 0;
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // Only packets of the first video stream that carry a pts, or failing that a dts, are counted.
    const bool counted = packet->stream_index == video && stamp != AV_NOPTS_VALUE;
    av_packet_unref(packet.get());
    if (!counted) continue;
    if (!haveFirst) {
      first = stamp;
      haveFirst = true;
    }
    // Seconds are measured from the first counted stamp; earlier stamps are skipped and the loop
    // ends at the first stamp 10 seconds or more in.
    const double second = static_cast<double>(stamp - first) * av_q2d(timeBase);
    if (second < 0) continue;
    if (second >= kMeasuredSeconds) break;
    ++samples[static_cast<std::size_t>(second)];
  }
  return samples;
}

double MeasurePlaybackFrameRate(const std::string& path) {
  return MapMeasuredRate(SampleMode(MeasureFrameSamples(path)));
}

double ReadSourceFrameRate(const std::string& path) {
  double rate = 0.0;
  {
    FormatPtr input = OpenInput(path);
    if (!input) return 0.0;
    if (input->nb_streams == 0 || avformat_find_stream_info(input.get(), nullptr) < 0) return 0.0;
    const AVStream* stream0 = input->streams[0];
    if (stream0->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) rate = RoundToThreeDecimals(RateOf(stream0));
  }
  // Runs after the first context is closed, so the file is not held open twice.
  if (rate == 0.0) rate = MeasurePlaybackFrameRate(path);
  return rate;
}

int CountSourceAudioStreams(const std::string& path) {
  FormatPtr input = OpenInput(path);
  if (!input) return -1;
  // Counts every stream but one, whatever their types.
  return static_cast<int>(input->nb_streams) - 1;
}

}  // namespace ferlin::job

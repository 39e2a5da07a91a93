/*
 * Opens a video with FFmpeg's libraries, seeks near the requested time and decodes until a picture
 * at or past that time appears. That picture is converted to a Qt RGB32 image of the requested
 * size. Every FFmpeg object is held by a unique_ptr with a matching closer, so each early return
 * through fail releases whatever was opened so far. Errors come back as text through the optional
 * error pointer.
 */
#include "app/film_frame.h"

#include <QFile>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace ferlin::app {

namespace {

// The FFmpeg free functions take a pointer to the pointer, so each closer frees its own by-value
// copy of the handle.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

QString AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

// Builds a converter for each frame, from the frame's own size and pixel format to packed RGB32
// with bicubic scaling. It writes straight into the QImage's single plane using the image's real
// row stride. A null image comes back when no converter can be made.
QImage Scale(const AVFrame& frame, QSize size) {
  std::unique_ptr<SwsContext, ScaleCloser> scale(
      sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), size.width(),
                     size.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scale) return {};
  QImage image(size, QImage::Format_RGB32);
  uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  return image;
}

}  // namespace

QImage DecodeFilmFrame(const QString& path, double atSeconds, QSize size, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return QImage();
  };
  AVFormatContext* raw = nullptr;
  const QByteArray name = QFile::encodeName(path);
  if (int rc = avformat_open_input(&raw, name.constData(), nullptr, nullptr); rc < 0) return fail(AvError(rc));
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
  if (int rc = avformat_find_stream_info(format.get(), nullptr); rc < 0) return fail(AvError(rc));

  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return fail(QStringLiteral("no video stream"));
  AVStream* video = format->streams[stream];

  std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
  if (!decoder) return fail(QStringLiteral("out of memory"));
  if (int rc = avcodec_parameters_to_context(decoder.get(), video->codecpar); rc < 0) return fail(AvError(rc));
  if (int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0) return fail(AvError(rc));

  // duration is counted in AV_TIME_BASE units. An unknown or zero length gives 0, which turns off
  // the end clamp below.
  double length = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0.0;
  // For a 100 s film, a request of 120 s becomes 99.5 and a negative request becomes 50. For a 0.3
  // s film, the clamp gives 0.
  if (atSeconds < 0) atSeconds = length / 2;
  if (length > 0 && atSeconds > length - 0.5) atSeconds = std::max(0.0, length - 0.5);
  // The time is rescaled into the stream's own time base (50 s at 1/25 becomes 1250) and offset by
  // the stream's start, so it can be compared with frame timestamps.
  const int64_t target = av_rescale_q(static_cast<int64_t>(atSeconds * AV_TIME_BASE), AV_TIME_BASE_Q, video->time_base);
  const int64_t start = video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time;
  // Seeking backward lands on the key frame at or before the target. At zero the file is decoded
  // from its start without seeking.
  if (atSeconds > 0) av_seek_frame(format.get(), stream, start + target, AVSEEK_FLAG_BACKWARD);

  std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  if (!packet || !frame) return fail(QStringLiteral("out of memory"));

  // Decode from the key frame before the wanted time up to the first picture at or after
  // it; a film shorter than that gives its last picture.
  QImage last;
  // Drains every frame the decoder has ready, scaling each one so last always holds the newest. It
  // stops at a frame at or past the target, or at one without a timestamp, which cannot be
  // compared.
  auto take = [&]() -> bool {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const int64_t pts = frame->best_effort_timestamp;
      last = Scale(*frame, size);
      if (pts == AV_NOPTS_VALUE || pts >= start + target) return true;
    }
    return false;
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    const bool ours = packet->stream_index == stream;
    // Only packets of the chosen stream reach the decoder, but every packet is unreferenced so the
    // next read can reuse it.
    if (ours) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    if (ours && take()) return last;
  }
  // A null packet flushes the frames the decoder still holds once the file has ended.
  avcodec_send_packet(decoder.get(), nullptr);
  take();
  if (last.isNull()) return fail(QStringLiteral("no picture could be decoded"));
  return last;
}

}  // namespace ferlin::app

#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace muxer {

/// FFmpeg's text for an AVERROR code.
std::string av_error_text(int code);

/// Owners for the FFmpeg objects the muxer opens, so every early return releases them.
struct FormatInputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatInput = std::unique_ptr<AVFormatContext, FormatInputCloser>;

struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
/// An AVPacket that is allocated when made and freed when it goes.
class Packet {
public:
    Packet() : packet_(av_packet_alloc()) {}
    AVPacket* get() const { return packet_.get(); }
    AVPacket* operator->() const { return packet_.get(); }
    explicit operator bool() const { return packet_ != nullptr; }

private:
    std::unique_ptr<AVPacket, PacketFreer> packet_;
};

struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;

}  // namespace muxer

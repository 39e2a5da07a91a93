#include "avi_output.h"

#include <cstring>

#include "av_error.h"
#include "avi_language.h"

namespace muxer {

AviOutput::~AviOutput()
{
    if (context_ == nullptr)
        return;
    context_->pb = nullptr;  // the sink's
    avformat_free_context(context_);
}

bool AviOutput::open(const std::string& path, std::string* error)
{
    int ret = avformat_alloc_output_context2(&context_, nullptr, "avi", path.c_str());
    if (ret < 0 || context_ == nullptr) {
        *error = "cannot prepare the AVI output: " + av_error_text(ret);
        return false;
    }
    if (!sink_.open(path, error))
        return false;
    context_->pb = sink_.context();
    path_ = path;
    return true;
}

int AviOutput::add_copy_of(const AVStream* source, std::string* error)
{
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (stream == nullptr) {
        *error = "out of memory";
        return -1;
    }
    const int ret = avcodec_parameters_copy(stream->codecpar, source->codecpar);
    if (ret < 0) {
        *error = "cannot copy the stream's parameters: " + av_error_text(ret);
        return -1;
    }
    // The AVI demuxer reports MP3 and AC-3 with the block size of their frames; written
    // back like that, the AVI muxer would count the stream in bytes and change its
    // timing. Block size 0 keeps one chunk per frame with the frame's own duration.
    AVCodecParameters* par = stream->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO &&
        ((par->codec_id == AV_CODEC_ID_MP3 &&
          (par->block_align == 1 || par->block_align == 1152 || par->block_align == 576)) ||
         par->codec_id == AV_CODEC_ID_AC3))
        par->block_align = 0;
    // The AVI muxer takes a stream's rate and scale from its time base.
    stream->time_base = source->time_base;
    stream->avg_frame_rate = source->avg_frame_rate;
    stream->r_frame_rate = source->r_frame_rate;
    stream->sample_aspect_ratio = source->sample_aspect_ratio;
    stream->disposition = source->disposition;
    av_dict_copy(&stream->metadata, source->metadata, 0);
    languages_.push_back(0);
    return stream->index;
}

int AviOutput::add_xsub_stream(const std::string& title, const std::string& language,
                               int width, int height, std::string* error)
{
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (stream == nullptr) {
        *error = "out of memory";
        return -1;
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    stream->codecpar->codec_id = AV_CODEC_ID_XSUB;
    stream->codecpar->codec_tag = MKTAG('D', 'X', 'S', 'B');
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    stream->time_base = AVRational{1, 1000};
    // The title goes into the stream's "strn" chunk. The language is not set as stream
    // metadata: the AVI muxer would write it as a second "strn" that readers take for the
    // title. It goes into the stream header's wLanguage field once the file is complete.
    av_dict_set(&stream->metadata, "title", title.c_str(), 0);
    languages_.push_back(windows_language_id(language));
    return stream->index;
}

bool AviOutput::start(std::string* error)
{
    const int ret = avformat_write_header(context_, nullptr);
    if (ret < 0) {
        *error = "cannot write the AVI header: " + av_error_text(ret);
        return false;
    }
    header_written_ = true;
    return true;
}

bool AviOutput::write_copied(AVPacket* packet, AVRational source_time_base, int index,
                             std::string* error)
{
    AVStream* stream = context_->streams[index];
    packet->stream_index = index;
    packet->pos = -1;
    av_packet_rescale_ts(packet, source_time_base, stream->time_base);
    const int ret = av_write_frame(context_, packet);
    if (ret < 0) {
        *error = "cannot write to the output: " + av_error_text(ret);
        return false;
    }
    return true;
}

bool AviOutput::write_subtitle(int index, const SubtitlePacket& subtitle, std::string* error)
{
    Packet packet;
    int ret = packet ? av_new_packet(packet.get(), static_cast<int>(subtitle.data.size()))
                     : AVERROR(ENOMEM);
    if (ret < 0) {
        *error = "out of memory";
        return false;
    }
    std::memcpy(packet->data, subtitle.data.data(), subtitle.data.size());
    AVStream* stream = context_->streams[index];
    const int64_t start = subtitle.start_ms < 0 ? 0 : subtitle.start_ms;
    packet->pts = packet->dts = av_rescale_q(start, AVRational{1, 1000}, stream->time_base);
    if (subtitle.end_ms > start)
        packet->duration =
            av_rescale_q(subtitle.end_ms - start, AVRational{1, 1000}, stream->time_base);
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->stream_index = index;
    ret = av_write_frame(context_, packet.get());
    if (ret < 0) {
        *error = "cannot write a subtitle to the output: " + av_error_text(ret);
        return false;
    }
    return true;
}

bool AviOutput::finish(std::string* error)
{
    int ret = header_written_ ? av_write_trailer(context_) : AVERROR(EINVAL);
    if (ret < 0) {
        *error = "cannot finish the output: " + av_error_text(ret);
        return false;
    }
    if (!sink_.close(error))
        return false;
    return write_stream_languages(path_, languages_, error);
}

}  // namespace muxer

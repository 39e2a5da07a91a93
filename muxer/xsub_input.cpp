/*
 * Reads an XSUB track from an AVI file with libavformat. looks_like_avi checks the RIFF/AVI
 * signature. read_xsub_avi opens the file with the AVI demuxer, takes the first XSUB stream and
 * discards all others. It copies each of that stream's packets into the track, with the times
 * parsed from the packet's own timestamp text.
 */
#include "xsub_input.h"

#include <cstring>
#include <fstream>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_error.h"
#include "xsub_packet.h"

namespace muxer {

// False for a file that cannot be opened or holds fewer than 12 bytes; bytes 4 to 7, the RIFF
// size, are not examined.
bool looks_like_avi(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    if (!in.read(head, sizeof head))
        return false;
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}

bool read_xsub_avi(const std::string& path, SubtitleTrack* track, std::string* error)
{
    track->packets.clear();
    AVFormatContext* raw = nullptr;
    // The AVI demuxer is named, so the input format is not probed.
    int ret = avformat_open_input(&raw, path.c_str(), av_find_input_format("avi"), nullptr);
    if (ret < 0) {
        *error = "cannot read \"" + path + "\": " + av_error_text(ret);
        return false;
    }
    FormatInput input(raw);
    int stream_index = -1;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_id == AV_CODEC_ID_XSUB) {
            stream_index = static_cast<int>(i);
            break;
        }
    }
    if (stream_index < 0) {
        *error = "\"" + path + "\" is an AVI file without an XSUB subtitle stream";
        return false;
    }
    // With the other streams discarded, av_read_frame skips their packets.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_index)
            raw->streams[i]->discard = AVDISCARD_ALL;
    }
    Packet packet;
    size_t number = 0;
    while ((ret = av_read_frame(raw, packet.get())) >= 0) {
        if (packet->stream_index == stream_index) {
            ++number;
            // number counts XSUB packets only, from 1, for the message.
            const auto times = parse_xsub_times(packet->data, static_cast<size_t>(packet->size));
            if (!times) {
                *error = "\"" + path + "\": subtitle " + std::to_string(number) +
                         " is not an XSUB packet (no [HH:MM:SS.mmm-HH:MM:SS.mmm] time)";
                return false;
            }
            SubtitlePacket out;
            out.start_ms = times->start_ms;
            out.end_ms = times->end_ms;
            // The bytes are copied because av_packet_unref below releases the packet's buffer.
            out.data.assign(packet->data, packet->data + packet->size);
            track->packets.push_back(std::move(out));
        }
        av_packet_unref(packet.get());
    }
    // Only AVERROR_EOF is a normal end; any other negative code from av_read_frame is a read
    // error.
    if (ret != AVERROR_EOF) {
        *error = "cannot read \"" + path + "\": " + av_error_text(ret);
        return false;
    }
    return true;
}

}  // namespace muxer

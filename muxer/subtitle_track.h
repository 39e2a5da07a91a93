#pragma once

#include <cstdint>
#include <vector>

namespace muxer {

/// One XSUB packet ready for the output, with the times its text carries.
struct SubtitlePacket {
    int64_t start_ms = 0;
    int64_t end_ms = 0;
    std::vector<uint8_t> data;
};

/// A whole subtitle track, read before the mux starts (subtitles are small).
struct SubtitleTrack {
    std::vector<SubtitlePacket> packets;
};

}  // namespace muxer

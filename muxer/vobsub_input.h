#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "subtitle_track.h"

namespace muxer {

/// One "timestamp:" line of a VobSub index: when the picture shows and where its SPU
/// packet starts in the .sub file.
struct VobSubEntry {
    int64_t time_ms = 0;
    uint64_t filepos = 0;
};

/// What the muxer takes from a VobSub index (.idx).
struct VobSubIndex {
    int width = 720;
    int height = 576;
    std::array<uint32_t, 16> palette{};  ///< 0xRRGGBB
    bool has_palette = false;
    std::vector<VobSubEntry> entries;     ///< of the chosen language, in file order
};

/// Parses the text of a VobSub index. The entries are those of the language that the
/// "langidx:" line names, else of the first language that has any; "delay:" lines move
/// the timestamps after them. Times of 1000 hours or more, and delays that add up to
/// that, are refused. Returns false with a reason (naming the line) in *error.
bool parse_vobsub_index(std::string_view text, VobSubIndex* index, std::string* error);

/// Gathers the SPU packet that begins in the MPEG program stream pack at `offset` of
/// `data`: the payloads of the private-stream-1 PES packets of one sub-stream, until
/// the length that the SPU packet's first two bytes give. Every size is checked against
/// `size`. Returns false with a reason in *error.
bool gather_spu_packet(const uint8_t* data, size_t size, uint64_t offset,
                       std::vector<uint8_t>* spu, std::string* error);

/// Decodes the pictures of a VobSub .sub file held in memory (`sub_size` bytes at `sub`)
/// at the filepos of every entry of `index`, and re-encodes them as read_vobsub does.
/// `idx_path` names the index in the messages. Returns false with a reason in *error.
bool decode_vobsub(const VobSubIndex& index, const uint8_t* sub, size_t sub_size,
                   const std::string& idx_path, int frame_width, int frame_height,
                   SubtitleTrack* track, int* dropped, std::string* error);

/// Reads a VobSub pair (`idx_path` and the .sub beside it), decodes every picture and
/// re-encodes it as an XSUB packet with its time, place and the index's colours;
/// transparent pixels become colour 0 and pictures are clamped to a frame of
/// frame_width x frame_height. Pictures that fall wholly outside the frame are left out
/// and counted in *dropped.
bool read_vobsub(const std::string& idx_path, int frame_width, int frame_height,
                 SubtitleTrack* track, int* dropped, std::string* error);

}  // namespace muxer

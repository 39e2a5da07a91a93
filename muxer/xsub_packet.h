#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xsub_encoder.h"

namespace muxer {

/// Bytes before the run-length data of an XSUB packet: the 27-character timestamp text,
/// six 16-bit geometry values, the second-field offset and four RGB palette entries.
using ferlin::converter::kXsubHeaderSize;

/// The display times an XSUB packet carries in its "[HH:MM:SS.mmm-HH:MM:SS.mmm]" text.
struct XsubTimes {
    int64_t start_ms = 0;
    int64_t end_ms = 0;
};

/// A picture of colour indices 0 to 3, one byte per pixel, top row first. Index 0 is
/// the transparent background.
struct IndexedBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

/// Reads the times of an XSUB packet. Gives nothing when the packet is shorter than its
/// header or its timestamp text is not in the form above (a ':' before the milliseconds
/// is accepted as well as a '.').
std::optional<XsubTimes> parse_xsub_times(const uint8_t* data, size_t size);

/// Formats milliseconds as HH:MM:SS.mmm; times past 99:59:59.999 are held there.
std::string format_xsub_time(int64_t ms);

/// Lays out a whole XSUB packet for a picture placed at (left, top) on the frame, with
/// the converter's encoder. `palette` holds four 0xRRGGBB colours; only the low two bits
/// of a pixel count. Gives an empty packet when the picture is wider than the header can
/// say (65535), has fewer pixels than width * height, or memory cannot be had.
std::vector<uint8_t> make_xsub_packet(int64_t start_ms, int64_t end_ms, int left, int top,
                                      const IndexedBitmap& bitmap,
                                      const std::array<uint32_t, 4>& palette);

}  // namespace muxer

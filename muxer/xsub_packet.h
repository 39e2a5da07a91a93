#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace muxer {

/// Bytes before the run-length data of an XSUB packet: the 27-character timestamp text,
/// six 16-bit geometry values, the second-field offset and four RGB palette entries.
constexpr size_t kXsubHeaderSize = 53;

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

/// Run-length encodes a picture into the two interlaced fields of an XSUB packet: even
/// rows, then odd rows, each row byte-aligned. *second_field_offset receives the number
/// of bytes before the second field.
std::vector<uint8_t> encode_xsub_rle(const IndexedBitmap& bitmap, uint16_t* second_field_offset);

/// Lays out a whole XSUB packet for a picture placed at (left, top) on the frame.
/// `palette` holds four 0xRRGGBB colours.
std::vector<uint8_t> make_xsub_packet(int64_t start_ms, int64_t end_ms, int left, int top,
                                      const IndexedBitmap& bitmap,
                                      const std::array<uint32_t, 4>& palette);

}  // namespace muxer

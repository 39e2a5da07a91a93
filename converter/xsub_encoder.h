#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ferlin::converter {

/// The run-length coded picture of one XSUB packet: the first field (picture rows 0, 2,
/// 4, ...) followed by the second field (rows 1, 3, 5, ...).
struct XsubRleImage {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t second_field_offset = 0;  ///< bytes of RLE data before the second field
    std::vector<std::uint8_t> data;         ///< the RLE data; its size is the RLE length
};

/// Size of the XSUB packet header in front of the RLE data.
inline constexpr std::size_t kXsubHeaderSize = 53;

/// Encodes packed 4-bit indices (as `decode_bitmap` gives them: bottom row first, two
/// pixels a byte, no row filling) into the two interlaced RLE fields. Indices are taken
/// modulo 4. Nothing when `pixels` holds fewer than (width * height + 1) / 2 bytes.
std::optional<XsubRleImage> encode_xsub_rle(const std::uint8_t* pixels, std::size_t size,
                                            int width, int height);

/// Lays out one packet: "[start-end]", width, height, left, top, right, bottom, second-
/// field offset, the 12 palette bytes, then the RLE data. The times must be 12 characters
/// each (HH:MM:SS.mmm); nothing otherwise or when memory cannot be had.
std::optional<std::vector<std::uint8_t>> make_xsub_packet(const std::string& start,
                                                          const std::string& end,
                                                          const XsubRleImage& image, int left,
                                                          int top,
                                                          const std::array<std::uint8_t, 12>& palette);

}  // namespace ferlin::converter

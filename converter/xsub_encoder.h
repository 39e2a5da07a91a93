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

/// Readable bytes a row given to the encoder must have after its last pixel: the encoder
/// reads a row 64 pixels (32 bytes) at a time.
inline constexpr std::size_t kXsubRowSlack = 32;

/// Where the encoder takes a picture's rows from, in any order it asks for them.
class XsubRowSource {
public:
    virtual ~XsubRowSource() = default;
    /// Picture row `r`, 0 being the top row: its packed 4-bit indices, the first pixel in
    /// the high half of the first byte, followed by at least kXsubRowSlack more readable
    /// bytes. Only the low two bits of an index count. Valid until the next call.
    virtual const std::uint8_t* row(std::size_t r) = 0;
};

/// Bytes of output the encoder may need for a picture: one unit per pixel and a filler
/// unit per row at worst, with room for its eight-byte stores.
std::size_t xsub_rle_capacity(std::size_t width, std::size_t height);

/// Writes the two interlaced RLE fields of a `width` x `height` picture (width at most
/// 65535) to `out`, which holds `xsub_rle_capacity(width, height)` bytes. Gives the RLE
/// length and sets `second_field_offset`.
std::size_t encode_xsub_fields(XsubRowSource& rows, std::size_t width, std::size_t height,
                               std::uint8_t* out, std::uint16_t& second_field_offset);

/// Encodes packed 4-bit indices (as `decode_bitmap` gives them: bottom row first, two
/// pixels a byte, no row filling) into the two interlaced RLE fields. Indices are taken
/// modulo 4. Nothing when `pixels` holds fewer than (width * height + 1) / 2 bytes, or
/// when memory cannot be had.
std::optional<XsubRleImage> encode_xsub_rle(const std::uint8_t* pixels, std::size_t size,
                                            int width, int height);

/// Writes the 53-byte packet header: "[start-end]", width, height, left, top, right,
/// bottom, second-field offset, the 12 palette bytes. The times must be 12 characters each
/// (HH:MM:SS.mmm); false, and nothing written, otherwise.
bool write_xsub_header(std::uint8_t* packet, const std::string& start, const std::string& end,
                       int width, int height, int left, int top,
                       std::uint16_t second_field_offset,
                       const std::array<std::uint8_t, 12>& palette);

/// Lays out one packet: the header (`write_xsub_header`), then the RLE data. Nothing when
/// the times are not 12 characters each or when memory cannot be had.
std::optional<std::vector<std::uint8_t>> make_xsub_packet(const std::string& start,
                                                          const std::string& end,
                                                          const XsubRleImage& image, int left,
                                                          int top,
                                                          const std::array<std::uint8_t, 12>& palette);

}  // namespace ferlin::converter

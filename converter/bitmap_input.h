#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xsub_encoder.h"

namespace ferlin::converter {

/// Frame width in pixels, for PAL and NTSC alike.
inline constexpr int kFrameWidth = 720;
/// The widest bitmap the XSUB encoder takes.
inline constexpr int kMaxBitmapWidth = 720;

/// Where a bitmap lands on the frame after `place_bitmap`.
struct PlacedPosition {
    int x = 0;
    int y = 0;
};

/// Checks the rectangle W x H at X, Y of a list line against the frame and moves it as
/// the PAL mode and the REPOS mode ask; both positions come out even. On failure gives
/// nothing and sets `error` to the message to print (without a line end).
std::optional<PlacedPosition> place_bitmap(long long width, long long height, long long x,
                                           long long y, int frame_height, int pal_mode,
                                           int repos_mode, std::string& error);

/// The height the subtitle stream is declared with: 480 in PAL mode 1, else the frame's.
int track_height(int frame_height, int pal_mode);

/// Reads a whole file. Nothing when it cannot be opened, is empty or cannot be read in
/// full (a folder, a read error, no memory).
std::optional<std::vector<std::uint8_t>> load_file(const std::string& path);

/// The same into `bytes`, whose memory is kept from one file to the next: false, and
/// `bytes` of no meaning, where `load_file` gives nothing.
bool load_file_into(const std::string& path, std::vector<std::uint8_t>& bytes);

/// A decoded bitmap: 4-bit colour indices 0 to 3, two per byte with the first pixel in
/// the high four bits, rows in file order (bottom row of the picture first) without any
/// filling between rows; (width * height + 1) / 2 bytes. Alongside, the first four
/// colour-table entries as stored (blue, green, red, reserved).
struct DecodedBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint8_t, 16> colour_table{};
};

/// Decodes an uncompressed 4-bit BMP with a 40-byte information header. Refuses, with the
/// reason in `error`, anything else and any file whose declared pixels lie past its
/// end. Indices above 3 are mapped to the nearest of the first four colours.
std::optional<DecodedBitmap> decode_bitmap(const std::uint8_t* data, std::size_t size,
                                           std::string& error);

/// The pixel rows of an accepted bitmap read straight from the file's bytes, with the
/// indices above 3 mapped as `decode_bitmap` maps them: what the XSUB encoder reads when a
/// bitmap needs no decoded copy.
class BitmapRows final : public XsubRowSource {
public:
    /// Checks the file as `decode_bitmap` does. False, with the reason in `error`, when
    /// it refuses it. The bytes must stay in place while rows are read.
    bool open(const std::uint8_t* data, std::size_t size, std::string& error);

    int width() const { return width_; }
    int height() const { return height_; }
    /// The first four colour-table entries as stored (blue, green, red, reserved).
    const std::array<std::uint8_t, 16>& colour_table() const { return colour_table_; }

    /// Picture row `r`, 0 being the top row, which the file stores last.
    const std::uint8_t* row(std::size_t r) override;
    /// Row `i` in file order: the bottom row of the picture first.
    const std::uint8_t* stored_row(std::size_t i);

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::size_t pixel_offset_ = 0;
    std::size_t stride_ = 0;  // bytes of a stored row, filling included
    std::array<std::uint8_t, 16> colour_table_{};
    bool mapped_ = false;  // some index above 3: every byte goes through `byte_map_`
    std::array<std::uint8_t, 256> byte_map_{};
    std::uint8_t buffer_[kMaxBitmapWidth / 2 + kXsubRowSlack] = {};
};

/// The four packet colours, red, green, blue each, for indices 0 to 3. SRT2SUP mode n
/// (1 to 4) makes colour n - 1 black.
std::array<std::uint8_t, 12> make_packet_palette(const std::array<std::uint8_t, 16>& colour_table,
                                                 int srt2sup_mode);

}  // namespace ferlin::converter

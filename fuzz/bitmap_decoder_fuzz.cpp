// Fuzzes the bitmap decoder and what follows it for every entry: the run-length encoder
// (from the decoded picture and straight from the file's bytes) and the packet layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap_input.h"
#include "xsub_encoder.h"

using namespace ferlin::converter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto bitmap = decode_bitmap(data, size, error);
    if (!bitmap) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (bitmap->width < 1 || bitmap->width > 720 || bitmap->height < 0 ||
        bitmap->pixels.size() != (std::size_t(bitmap->width) * std::size_t(bitmap->height) + 1) / 2)
        __builtin_trap();
    for (std::size_t n = 0; n < std::size_t(bitmap->width) * std::size_t(bitmap->height); ++n) {
        const int index = (n % 2) ? (bitmap->pixels[n / 2] & 15) : (bitmap->pixels[n / 2] >> 4);
        if (index > 3) __builtin_trap();  // only the four packet colours come out
    }
    const auto rle = encode_xsub_rle(bitmap->pixels.data(), bitmap->pixels.size(), bitmap->width, bitmap->height);
    if (!rle) __builtin_trap();
    // The converter encodes straight from the file's bytes: the same RLE data must come out.
    BitmapRows rows;
    if (!rows.open(data, size, error)) __builtin_trap();
    std::vector<std::uint8_t> direct(xsub_rle_capacity(std::size_t(rows.width()), std::size_t(rows.height())));
    std::uint16_t second_field_offset = 0;
    direct.resize(encode_xsub_fields(rows, std::size_t(rows.width()), std::size_t(rows.height()), direct.data(),
                                     second_field_offset));
    if (direct != rle->data || second_field_offset != rle->second_field_offset) __builtin_trap();
    const auto palette = make_packet_palette(bitmap->colour_table, int(size % 5));
    const auto packet = make_xsub_packet("00:00:01.000", "00:00:02.000", *rle, 0, 0, palette);
    if (!packet || packet->size() != 53 + rle->data.size()) __builtin_trap();
    return 0;
}

#include "xsub_encoder.h"

#include <bit>
#include <cstring>
#include <new>

namespace ferlin::converter {

namespace {

// Writes 4-bit units into a buffer reserved for the worst case, first unit of a pair in
// the high half of its byte.
struct UnitWriter {
    std::uint8_t* out;
    std::size_t units = 0;

    void put(unsigned unit) {
        if (units % 2 == 0)
            out[units / 2] = std::uint8_t(unit << 4);
        else
            out[units / 2] |= std::uint8_t(unit & 15);
        ++units;
    }

    // A code of `count` units, the most significant unit first.
    void put_code(unsigned code, int count) {
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) put((code >> shift) & 15);
    }
};

unsigned nibble(const std::uint8_t* pixels, std::size_t n) {
    return (n % 2) ? (pixels[n / 2] & 15u) : (pixels[n / 2] >> 4);
}

// Length of the run of nibble value `value` from nibble `begin`, not past `end`. Whole
// bytes and then 8-byte words are compared once the position is byte-aligned, since
// subtitle pictures are mostly long runs of the transparent colour.
std::size_t run_length(const std::uint8_t* pixels, std::size_t begin, std::size_t end,
                       unsigned value) {
    std::size_t n = begin;
    if (n % 2 && n < end) {
        if (nibble(pixels, n) != value) return n - begin;
        ++n;
    }
    const std::uint8_t byte_pattern = std::uint8_t(value * 0x11);
    const std::uint64_t word_pattern = std::uint64_t(byte_pattern) * 0x0101010101010101ULL;
    while (n + 16 <= end) {
        std::uint64_t word;
        std::memcpy(&word, pixels + n / 2, 8);
        const std::uint64_t diff = word ^ word_pattern;
        if (diff) {
            if constexpr (std::endian::native == std::endian::little) {
                const int byte_index = std::countr_zero(diff) / 8;
                const unsigned first = unsigned(diff >> (8 * byte_index)) & 0xFF;
                return n - begin + 2 * byte_index + ((first & 0xF0) ? 0 : 1);
            } else {
                break;
            }
        }
        n += 16;
    }
    while (n + 2 <= end && pixels[n / 2] == byte_pattern) n += 2;
    while (n < end && nibble(pixels, n) == value) ++n;
    return n - begin;
}

void encode_row(const std::uint8_t* pixels, std::size_t row_begin, std::size_t width,
                UnitWriter& writer) {
    const std::size_t row_end = row_begin + width;
    std::size_t n = row_begin;
    while (n < row_end) {
        const unsigned value = nibble(pixels, n);
        const unsigned colour = value & 3;
        std::size_t run = run_length(pixels, n, row_end, value);
        const bool reaches_end = n + run == row_end;
        if (run > 255 && reaches_end) {
            writer.put_code(colour, 4);  // fourteen 0 bits: the rest of the row
        } else {
            if (run > 255) run = 255;
            if (run < 4)
                writer.put_code(unsigned(run << 2) | colour, 1);
            else if (run < 16)
                writer.put_code(unsigned(run << 2) | colour, 2);
            else if (run < 64)
                writer.put_code(unsigned(run << 2) | colour, 3);
            else
                writer.put_code(unsigned(run << 2) | colour, 4);
        }
        n += run;
    }
    if (writer.units % 2) writer.put(0);  // every row starts on a byte boundary
}

void put_u16(std::uint8_t* p, long value) {
    p[0] = std::uint8_t(value & 0xFF);
    p[1] = std::uint8_t((value >> 8) & 0xFF);
}

}  // namespace

std::optional<XsubRleImage> encode_xsub_rle(const std::uint8_t* pixels, std::size_t size,
                                            int width, int height) {
    if (width < 0 || height < 0) return std::nullopt;
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    if (size < (w * h + 1) / 2) return std::nullopt;

    XsubRleImage image;
    image.width = std::uint16_t(width);
    image.height = std::uint16_t(height);
    // Worst case: one unit per pixel and one filler unit per row. Rows of no pixels
    // code to nothing at all.
    const std::size_t reserve = w == 0 ? 0 : h * (std::max<std::size_t>(w, 720) / 2 + 1) + 60;
    try {
        image.data.resize(reserve);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    UnitWriter writer{image.data.data()};
    // The picture's row r is stored row h - 1 - r: the bitmap keeps its rows bottom-up.
    for (std::size_t r = 0; r < h; r += 2) encode_row(pixels, (h - 1 - r) * w, w, writer);
    image.second_field_offset = std::uint16_t(writer.units / 2);
    for (std::size_t r = 1; r < h; r += 2) encode_row(pixels, (h - 1 - r) * w, w, writer);
    image.data.resize(writer.units / 2);
    image.data.shrink_to_fit();
    return image;
}

std::optional<std::vector<std::uint8_t>> make_xsub_packet(const std::string& start,
                                                          const std::string& end,
                                                          const XsubRleImage& image, int left,
                                                          int top,
                                                          const std::array<std::uint8_t, 12>& palette) {
    if (start.size() != 12 || end.size() != 12) return std::nullopt;
    std::vector<std::uint8_t> packet;
    try {
        packet.resize(kXsubHeaderSize + image.data.size());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::uint8_t* p = packet.data();
    const std::string stamp = "[" + start + "-" + end + "]";  // 27 characters, no terminator
    std::memcpy(p, stamp.data(), 27);
    put_u16(p + 27, image.width);
    put_u16(p + 29, image.height);
    put_u16(p + 31, left);
    put_u16(p + 33, top);
    put_u16(p + 35, long(left) + image.width - 1);   // right
    put_u16(p + 37, long(top) + image.height - 1);   // bottom
    put_u16(p + 39, image.second_field_offset);
    std::memcpy(p + 41, palette.data(), 12);
    if (!image.data.empty()) std::memcpy(p + kXsubHeaderSize, image.data.data(), image.data.size());
    return packet;
}

}  // namespace ferlin::converter

#include "xsub_encoder.h"

#include <bit>
#include <cstring>
#include <new>

namespace ferlin::converter {

namespace {

// Collects 4-bit units, first unit of a pair in the high half of its byte, and stores them
// four bytes at a time into a buffer reserved for the worst case.
struct UnitWriter {
    std::uint8_t* out;
    std::size_t bytes = 0;   // stored in `out`
    std::size_t units = 0;   // written in all, stored or pending
    std::uint64_t pending = 0;
    unsigned pending_bits = 0;

    // A code of `count` units, the most significant unit first.
    void put_code(unsigned code, unsigned count) {
        pending = (pending << (4 * count)) | code;
        pending_bits += 4 * count;
        units += count;
        if (pending_bits >= 32) {
            pending_bits -= 32;
            const std::uint32_t word = std::uint32_t(pending >> pending_bits);
            out[bytes] = std::uint8_t(word >> 24);
            out[bytes + 1] = std::uint8_t(word >> 16);
            out[bytes + 2] = std::uint8_t(word >> 8);
            out[bytes + 3] = std::uint8_t(word);
            bytes += 4;
        }
    }

    // Every row starts on a byte boundary: an odd unit count takes one unit 0.
    void end_row() {
        if (units % 2) put_code(0, 1);
    }

    void flush() {
        while (pending_bits >= 8) {
            pending_bits -= 8;
            out[bytes++] = std::uint8_t(pending >> pending_bits);
        }
    }
};

// The two pixels of a packed byte as two bytes, first pixel first in memory.
struct PixelPairs {
    std::array<std::uint8_t, 512> table{};
    PixelPairs() {
        for (int b = 0; b < 256; ++b) {
            table[2 * std::size_t(b)] = std::uint8_t(b >> 4);
            table[2 * std::size_t(b) + 1] = std::uint8_t(b & 15);
        }
    }
};
const PixelPairs kPixelPairs;

// Spreads the row's packed pixels to one byte each, with a stop value on both sides.
void unpack_row(const std::uint8_t* pixels, std::size_t row_begin, std::size_t width,
                std::uint8_t* row) {
    std::size_t done = 0;
    const std::uint8_t* src = pixels + row_begin / 2;
    if (row_begin % 2 && width > 0) {
        row[0] = *src++ & 15;
        done = 1;
    }
    for (std::size_t i = 0; done + 2 * i < width; ++i)
        std::memcpy(row + done + 2 * i, &kPixelPairs.table[2 * std::size_t(src[i])], 2);
    std::memset(row + width, 0xFF, 8);
}

// Marks with a 1 bit every pixel whose colour differs from its left neighbour's, the first
// pixel and the position just after the row included: the runs lie between the marks.
// Eight pixels are compared at a time.
void mark_run_starts(const std::uint8_t* row, std::size_t width, std::uint64_t* marks) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::size_t words = width / 64 + 1;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t i = 64 * w + 8 * k;
            if (i > width) break;
            std::uint64_t here, left;
            std::memcpy(&here, row + i, 8);
            std::memcpy(&left, row + i - 1, 8);
            const std::uint64_t diff = here ^ left;
            // One high bit per byte that differs, then the eight high bits gathered.
            const std::uint64_t nonzero = (((diff & kLow7) + kLow7) | diff) & kHigh;
            bits |= ((nonzero * 0x0002040810204081ULL) >> 56) << (8 * k);
        }
        marks[w] = bits;
    }
    marks[width / 64] &= ~0ULL >> (63 - width % 64);  // nothing after the end mark
}

void encode_row(const std::uint64_t* marks, const std::uint8_t* row, std::size_t width,
                UnitWriter& writer) {
    std::size_t x = 0;
    while (x < width) {
        std::size_t word = (x + 1) / 64;
        std::uint64_t m = marks[word] & (~0ULL << ((x + 1) % 64));
        while (!m) m = marks[++word];
        const std::size_t end = 64 * word + std::size_t(std::countr_zero(m));
        std::size_t run = end - x;
        const unsigned colour = row[x] & 3u;
        if (run > 255 && end == width) {
            writer.put_code(colour, 4);  // fourteen 0 bits: the rest of the row
        } else {
            if (run > 255) run = 255;  // the pixels after it start a new run
            const unsigned units = 1 + (run >= 4) + (run >= 16) + (run >= 64);
            writer.put_code(unsigned(run << 2) | colour, units);
        }
        x += run;
    }
    writer.end_row();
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
    // One row spread to bytes (with a stop byte before and after it) and its run marks.
    std::vector<std::uint8_t> row_buffer;
    std::vector<std::uint64_t> marks;
    try {
        row_buffer.resize(w + 24);
        marks.resize(w / 64 + 2);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    row_buffer[7] = 0xFF;
    std::uint8_t* row = row_buffer.data() + 8;
    UnitWriter writer{image.data.data()};
    auto encode_picture_row = [&](std::size_t r) {
        // The picture's row r is stored row h - 1 - r: the bitmap keeps its rows bottom-up.
        unpack_row(pixels, (h - 1 - r) * w, w, row);
        mark_run_starts(row, w, marks.data());
        encode_row(marks.data(), row, w, writer);
    };
    for (std::size_t r = 0; r < h; r += 2) encode_picture_row(r);
    image.second_field_offset = std::uint16_t(writer.units / 2);
    for (std::size_t r = 1; r < h; r += 2) encode_picture_row(r);
    writer.flush();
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

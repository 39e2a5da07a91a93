#include "xsub_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace ferlin::converter {

namespace {

// --- finding the runs of a row, sixty-four pixels at a time -----------------------------

constexpr std::uint64_t kNibbleLowBits = 0x1111111111111111ULL;

unsigned colour_at(const std::uint8_t* row, std::size_t x) {
    return (row[x / 2] >> (x % 2 ? 0 : 4)) & 3u;
}

// Eight bytes of a row as sixteen pixels, pixel i in nibble i counted from the low end.
std::uint64_t load_pixels(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    // Within a byte the first pixel is the high half.
    return ((word & 0x0F0F0F0F0F0F0F0FULL) << 4) | ((word >> 4) & 0x0F0F0F0F0F0F0F0FULL);
}

// Sixteen flags, one at bit 4i of `flags` for each pixel i, gathered into bits 0 to 15.
std::uint64_t gather_nibble_flags(std::uint64_t flags) {
    flags = (flags | (flags >> 3)) & 0x0303030303030303ULL;
    flags = (flags | (flags >> 6)) & 0x000F000F000F000FULL;
    flags = (flags | (flags >> 12)) & 0x000000FF000000FFULL;
    return (flags | (flags >> 24)) & 0xFFFF;
}

// Bit i set where pixel `first + i` has another colour (low two bits of its index) than
// the pixel before it, for the 64 pixels from `first`; `previous` is the colour of the
// pixel before `first` and becomes the colour of the last of the 64. Pixels past the row's
// end give flags of no meaning.
std::uint64_t colour_changes(const std::uint8_t* row, std::size_t first, unsigned& previous,
                             std::uint64_t (&block)[4]) {
    std::uint64_t changes = 0;
    for (unsigned part = 0; part < 4; ++part) {
        const std::uint64_t pixels = load_pixels(row + first / 2 + 8 * part);
        block[part] = pixels;
        const std::uint64_t left_neighbours = (pixels << 4) | previous;
        const std::uint64_t differ = pixels ^ left_neighbours;
        changes |= gather_nibble_flags((differ | (differ >> 1)) & kNibbleLowBits) << (16 * part);
        previous = unsigned(pixels >> 60);
    }
    return changes;
}

// --- writing units ----------------------------------------------------------------------

// The code of a run of 1 to 255 pixels of one colour and its length in bits, at
// [4 * length + colour]: the length needs 2, 4, 6 or 8 bits, as many zero bits go in front
// of it, and the colour takes 2 bits.
struct RunCode {
    std::uint16_t code;
    std::uint8_t bits;
};

constexpr std::array<RunCode, 1024> make_run_codes() {
    std::array<RunCode, 1024> codes{};
    for (unsigned n = 1; n < 256; ++n) {
        const unsigned units = 1 + (n >= 4) + (n >= 16) + (n >= 64);
        for (unsigned colour = 0; colour < 4; ++colour)
            codes[4 * n + colour] = {std::uint16_t((n << 2) | colour), std::uint8_t(4 * units)};
    }
    return codes;
}
constexpr std::array<RunCode, 1024> kRunCodes = make_run_codes();

// Appends codes bit by bit, the first unit of a byte in its high half. Every code is
// stored with one eight-byte store whatever its length, so that the output needs
// kSlack bytes of room after its end.
struct UnitWriter {
    static constexpr std::size_t kSlack = 8;
    std::uint8_t* out;           // the next byte to complete
    std::uint64_t pending = 0;   // the low `pending_bits` bits are not yet complete bytes
    unsigned pending_bits = 0;   // 0 or 4 between codes

    void put(RunCode run) { put(run.code, run.bits); }

    void put(unsigned code, unsigned bits) {
        pending = (pending << bits) | code;
        pending_bits += bits;
        std::uint64_t word = pending << (64 - pending_bits);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        std::memcpy(out, &word, 8);
        out += pending_bits / 8;
        pending_bits %= 8;
    }

    // Every row starts on a byte boundary: an odd unit count takes one unit 0.
    void end_row() {
        if (pending_bits) put(0, 4);
    }
};

// A run that stops before the end of the row: longer than 255 pixels it is cut into runs
// of 255, and what is left after them starts a new run, even of the same colour.
void put_run(UnitWriter& writer, std::size_t length, unsigned colour) {
    for (; length > 255; length -= 255) writer.put(kRunCodes[4 * 255 + colour]);
    writer.put(kRunCodes[4 * length + colour]);
}

// Gives the writer as it stands after the row. The writer is a local copy meanwhile: its
// state then stays in registers, where the compiler would otherwise reload it after every
// store to the output, which might overlap it.
UnitWriter encode_row(const std::uint8_t* row, std::size_t width, UnitWriter writer) {
    if (width == 0) return writer;
    std::size_t start = 0;  // of the run being measured
    unsigned colour = colour_at(row, 0);
    unsigned previous = colour;
    for (std::size_t first = 0; first < width; first += 64) {
        std::uint64_t block[4];
        std::uint64_t changes = colour_changes(row, first, previous, block);
        if (width - first < 64) changes &= (1ULL << (width - first)) - 1;
        while (changes) {
            const unsigned i = unsigned(std::countr_zero(changes));
            const std::size_t x = first + i;
            changes &= changes - 1;
            put_run(writer, x - start, colour);
            start = x;
            colour = unsigned(block[i / 16] >> (4 * (i % 16))) & 3u;
        }
    }
    // The last run reaches the end of the row: longer than 255 it is the rest of the row.
    if (width - start > 255)
        writer.put(colour, 16);  // fourteen 0 bits, then the colour
    else
        put_run(writer, width - start, colour);
    writer.end_row();
    return writer;
}

// The rows of a picture packed as `decode_bitmap` gives it: bottom row first, no filling,
// so that a row may start in the low half of a byte.
class PackedRows final : public XsubRowSource {
public:
    PackedRows(const std::uint8_t* pixels, std::size_t size, std::size_t width, std::size_t height)
        : pixels_(pixels), size_(size), width_(width), height_(height) {}

    const std::uint8_t* row(std::size_t r) override {
        const std::size_t begin = (height_ - 1 - r) * width_;  // in pixels
        const std::uint8_t* src = pixels_ + begin / 2;
        const std::size_t bytes = (width_ + 1) / 2;
        if (begin % 2 == 0 && begin / 2 + bytes + kXsubRowSlack <= size_) return src;
        // Copied, and moved by one pixel when the row starts in the low half of a byte.
        const std::size_t available = size_ - begin / 2;
        for (std::size_t i = 0; i < bytes; ++i) {
            if (begin % 2 == 0) {
                buffer_[i] = src[i];
            } else {
                const std::uint8_t next = i + 1 < available ? src[i + 1] : 0;
                buffer_[i] = std::uint8_t((src[i] << 4) | (next >> 4));
            }
        }
        return buffer_;
    }

private:
    const std::uint8_t* pixels_;
    std::size_t size_, width_, height_;
    std::uint8_t buffer_[32768 + kXsubRowSlack] = {};  // a row of up to 65535 pixels
};

void put_u16(std::uint8_t* p, long value) {
    p[0] = std::uint8_t(value & 0xFF);
    p[1] = std::uint8_t((value >> 8) & 0xFF);
}

}  // namespace

std::size_t xsub_rle_capacity(std::size_t width, std::size_t height) {
    return height * ((width + 1) / 2) + UnitWriter::kSlack;
}

std::size_t encode_xsub_fields(XsubRowSource& rows, std::size_t width, std::size_t height,
                               std::uint8_t* out, std::uint16_t& second_field_offset) {
    UnitWriter writer{out};
    for (std::size_t r = 0; r < height; r += 2) writer = encode_row(rows.row(r), width, writer);
    second_field_offset = std::uint16_t(writer.out - out);
    for (std::size_t r = 1; r < height; r += 2) writer = encode_row(rows.row(r), width, writer);
    return std::size_t(writer.out - out);
}

std::optional<XsubRleImage> encode_xsub_rle(const std::uint8_t* pixels, std::size_t size,
                                            int width, int height) {
    if (width < 0 || width > 65535 || height < 0) return std::nullopt;
    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    if (size < (w * h + 1) / 2) return std::nullopt;

    XsubRleImage image;
    image.width = std::uint16_t(width);
    image.height = std::uint16_t(height);
    std::unique_ptr<PackedRows> rows(new (std::nothrow) PackedRows(pixels, size, w, h));
    if (!rows) return std::nullopt;
    try {
        image.data.resize(xsub_rle_capacity(w, h));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    image.data.resize(encode_xsub_fields(*rows, w, h, image.data.data(), image.second_field_offset));
    image.data.shrink_to_fit();
    return image;
}

bool write_xsub_header(std::uint8_t* p, const std::string& start, const std::string& end,
                       int width, int height, int left, int top,
                       std::uint16_t second_field_offset,
                       const std::array<std::uint8_t, 12>& palette) {
    if (start.size() != 12 || end.size() != 12) return false;
    // "[start-end]": 27 characters, no terminator.
    p[0] = '[';
    std::memcpy(p + 1, start.data(), 12);
    p[13] = '-';
    std::memcpy(p + 14, end.data(), 12);
    p[26] = ']';
    put_u16(p + 27, width);
    put_u16(p + 29, height);
    put_u16(p + 31, left);
    put_u16(p + 33, top);
    put_u16(p + 35, long(left) + width - 1);   // right
    put_u16(p + 37, long(top) + height - 1);   // bottom
    put_u16(p + 39, second_field_offset);
    std::memcpy(p + 41, palette.data(), 12);
    return true;
}

std::optional<std::vector<std::uint8_t>> make_xsub_packet(const std::string& start,
                                                          const std::string& end,
                                                          const XsubRleImage& image, int left,
                                                          int top,
                                                          const std::array<std::uint8_t, 12>& palette) {
    std::vector<std::uint8_t> packet;
    try {
        packet.resize(kXsubHeaderSize + image.data.size());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!write_xsub_header(packet.data(), start, end, image.width, image.height, left, top,
                           image.second_field_offset, palette))
        return std::nullopt;
    if (!image.data.empty()) std::memcpy(packet.data() + kXsubHeaderSize, image.data.data(), image.data.size());
    return packet;
}

}  // namespace ferlin::converter

#include "bitmap_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace ferlin::converter {

namespace {

constexpr char kPositionFailure[] = "Cannot parse, (POSITION)";

std::uint16_t read_u16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::int32_t read_i32(const std::uint8_t* p) { return std::int32_t(read_u32(p)); }

// Fields of the BMP file and information headers, by byte offset from the file's start.
constexpr std::size_t kTypeOffset = 0;
constexpr std::size_t kPixelOffsetOffset = 10;
constexpr std::size_t kInfoSizeOffset = 14;
constexpr std::size_t kWidthOffset = 18;
constexpr std::size_t kHeightOffset = 22;
constexpr std::size_t kPlanesOffset = 26;
constexpr std::size_t kBitCountOffset = 28;
constexpr std::size_t kCompressionOffset = 30;
constexpr std::size_t kColourTableOffset = 54;
constexpr std::size_t kMinimumSize = kColourTableOffset + 16;

constexpr std::uint8_t kNoColour = 0xFF;

// The renderer can leave indices above 3 for some custom colours; the XSUB code has room
// for four colours only, so each such index takes the nearest of the first four colour-
// table entries (squared RGB distance, the lower index on a tie). An index whose entry is
// not in the file at all has no colour and is marked kNoColour.
std::array<std::uint8_t, 16> make_index_map(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 16> map{};
    const std::uint8_t* table = data + kColourTableOffset;
    for (int i = 0; i < 16; ++i) {
        if (i < 4) {
            map[i] = std::uint8_t(i);
            continue;
        }
        const std::size_t entry = kColourTableOffset + 4 * std::size_t(i);
        if (entry + 4 > size) {
            map[i] = kNoColour;
            continue;
        }
        long best_distance = -1;
        for (int c = 0; c < 4; ++c) {
            long distance = 0;
            for (int k = 0; k < 3; ++k) {
                const long d = long(data[entry + k]) - long(table[4 * c + k]);
                distance += d * d;
            }
            if (best_distance < 0 || distance < best_distance) {
                best_distance = distance;
                map[i] = std::uint8_t(c);
            }
        }
    }
    return map;
}

// Bits 2 and 3 of the row's nibbles, all ORed together: not 0 when an index is above 3.
// `last_mask` keeps of the last byte what belongs to the row. Eight bytes at a time.
std::uint8_t high_index_bits(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t last_mask) {
    std::uint64_t words = 0;
    std::size_t k = 0;
    for (; k + 8 < row_bytes; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + k, 8);
        words |= word;
    }
    words |= words >> 32;
    words |= words >> 16;
    std::uint8_t bytes = std::uint8_t(words | (words >> 8));
    for (; k + 1 < row_bytes; ++k) bytes |= row[k];
    return (bytes | (row[row_bytes - 1] & last_mask)) & 0xCC;
}

}  // namespace

std::optional<PlacedPosition> place_bitmap(long long width, long long height, long long x,
                                           long long y, int frame_height, int pal_mode,
                                           int repos_mode, std::string& error) {
    if (y < 0 || x < 0 || height < 2 || width < 2 || x + width > kFrameWidth ||
        y + height > frame_height) {
        error = kPositionFailure;
        return std::nullopt;
    }
    // The PAL mode 1 limit is row 449 although a PAL frame has 576 rows: some players
    // show only the top 480 rows of a PAL subtitle stream.
    if (pal_mode == 1 && repos_mode == 0 && frame_height == 576 && y + height > 449) {
        y = 450 - height;
        if (y <= 0) {
            error = "Cannot change bitmap position, try PALMODE2";
            return std::nullopt;
        }
    }
    if (repos_mode == 1 && (frame_height == 576 || frame_height == 480)) {
        y = (frame_height == 576 ? 536 : 450) - height;
        if (y < 0) {
            error = "Cannot change bitmap position";
            return std::nullopt;
        }
    }
    // XSUB fields are interlaced: a picture must start on an even column and row.
    return PlacedPosition{int(x & ~1LL), int(y & ~1LL)};
}

int track_height(int frame_height, int pal_mode) { return pal_mode == 1 ? 480 : frame_height; }

bool load_file_into(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The size first, then the whole file in one read (more only if the system hands it
    // out in pieces). A folder opens but fails its read.
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && status.st_size > 0;
    if (ok) {
        try {
            bytes.resize(std::size_t(status.st_size));
        } catch (const std::exception&) {
            ok = false;  // no memory for it
        }
    }
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    ::close(fd);
    return ok;
}

std::optional<std::vector<std::uint8_t>> load_file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!load_file_into(path, bytes)) return std::nullopt;
    return bytes;
}

bool BitmapRows::open(const std::uint8_t* data, std::size_t size, std::string& error) {
    if (size < kMinimumSize) {
        error = "file too short for a bitmap header";
        return false;
    }
    if (read_u16(data + kTypeOffset) != 0x4D42) {
        error = "not a BMP file";
        return false;
    }
    const std::uint32_t info_size = read_u32(data + kInfoSizeOffset);
    if (info_size != 40) {
        error = "information header of " + std::to_string(info_size) + " bytes, need 40";
        return false;
    }
    const std::uint16_t planes = read_u16(data + kPlanesOffset);
    if (planes != 1) {
        error = std::to_string(planes) + " planes, need 1";
        return false;
    }
    const std::uint16_t bit_count = read_u16(data + kBitCountOffset);
    if (bit_count != 4) {
        error = std::to_string(bit_count) + " bits per pixel, need 4";
        return false;
    }
    if (read_u32(data + kCompressionOffset) != 0) {
        error = "compressed pixels, need uncompressed";
        return false;
    }
    const std::int32_t width = read_i32(data + kWidthOffset);
    if (width < 1 || width > kMaxBitmapWidth) {
        error = "width " + std::to_string(width) + ", need 1 to 720";
        return false;
    }
    const std::int32_t height = read_i32(data + kHeightOffset);
    if (height < 0) {
        error = "height " + std::to_string(height) + " (rows stored top first), need a positive height";
        return false;
    }
    const std::uint64_t pixel_offset = read_u32(data + kPixelOffsetOffset);
    const std::size_t stride = (std::size_t(width) + 7) / 8 * 4;
    if (pixel_offset > size || std::uint64_t(stride) * std::uint64_t(height) > size - pixel_offset) {
        error = "pixel rows reach past the end of the file";
        return false;
    }
    data_ = data;
    size_ = size;
    width_ = width;
    height_ = height;
    pixel_offset_ = std::size_t(pixel_offset);
    stride_ = stride;
    std::memcpy(colour_table_.data(), data + kColourTableOffset, 16);
    mapped_ = false;

    // Bits 2 and 3 of a nibble mark an index above 3; the padding nibble of an odd width
    // is left out of the test. Rendered bitmaps seldom have any, so the rows are looked
    // at one pass first and mapped only when one turns up.
    const std::size_t row_bytes = (std::size_t(width) + 1) / 2;
    const std::uint8_t last_mask = (width % 2) ? 0xC0 : 0xCC;
    std::array<std::uint8_t, 16> index_map{};
    for (std::int32_t i = 0; i < height; ++i) {
        const std::uint8_t* src = data + pixel_offset_ + std::size_t(i) * stride;
        if (high_index_bits(src, row_bytes, last_mask) == 0) continue;
        if (!mapped_) {
            index_map = make_index_map(data, size);
            for (int b = 0; b < 256; ++b)
                byte_map_[std::size_t(b)] = std::uint8_t(((index_map[std::size_t(b) >> 4] & 3) << 4) |
                                                         (index_map[std::size_t(b) & 15] & 3));
            mapped_ = true;
        }
        for (std::int32_t p = 0; p < width; ++p) {
            const int index = (p % 2) ? (src[p / 2] & 15) : (src[p / 2] >> 4);
            if (index_map[std::size_t(index)] == kNoColour) {
                error = "pixel index " + std::to_string(index) + " has no colour-table entry";
                return false;
            }
        }
    }
    return true;
}

const std::uint8_t* BitmapRows::stored_row(std::size_t i) {
    const std::size_t begin = pixel_offset_ + i * stride_;
    const std::size_t row_bytes = (std::size_t(width_) + 1) / 2;
    const std::uint8_t* src = data_ + begin;
    if (!mapped_ && begin + row_bytes + kXsubRowSlack <= size_) return src;
    // The file's last rows lack the encoder's slack after them, and mapped rows change.
    if (mapped_) {
        for (std::size_t k = 0; k < row_bytes; ++k) buffer_[k] = byte_map_[src[k]];
    } else {
        std::memcpy(buffer_, src, row_bytes);
    }
    return buffer_;
}

const std::uint8_t* BitmapRows::row(std::size_t r) {
    return stored_row(std::size_t(height_) - 1 - r);
}

std::optional<DecodedBitmap> decode_bitmap(const std::uint8_t* data, std::size_t size,
                                           std::string& error) {
    BitmapRows rows;
    if (!rows.open(data, size, error)) return std::nullopt;
    DecodedBitmap bitmap;
    bitmap.width = rows.width();
    bitmap.height = rows.height();
    bitmap.colour_table = rows.colour_table();
    const std::size_t width = std::size_t(bitmap.width);
    bitmap.pixels.assign((width * std::size_t(bitmap.height) + 1) / 2, 0);

    std::uint8_t* out = bitmap.pixels.data();
    std::size_t out_nibble = 0;
    for (std::size_t i = 0; i < std::size_t(bitmap.height); ++i) {
        const std::uint8_t* src = rows.stored_row(i);
        std::uint8_t* dst = out + out_nibble / 2;
        if (out_nibble % 2 == 0) {
            std::memcpy(dst, src, width / 2);
            if (width % 2) dst[width / 2] = src[width / 2] & 0xF0;
        } else {
            // The row starts in the low half of a byte: every pixel moves by one nibble.
            dst[0] |= src[0] >> 4;
            for (std::size_t j = 1; 2 * j - 1 < width; ++j) {
                std::uint8_t value = std::uint8_t((src[j - 1] & 0x0F) << 4);
                if (2 * j < width) value |= src[j] >> 4;
                dst[j] = value;
            }
        }
        out_nibble += width;
    }
    return bitmap;
}

std::array<std::uint8_t, 12> make_packet_palette(const std::array<std::uint8_t, 16>& colour_table,
                                                 int srt2sup_mode) {
    std::array<std::uint8_t, 12> palette{};
    for (int i = 0; i < 4; ++i) {
        palette[3 * i + 0] = colour_table[4 * i + 2];  // red
        palette[3 * i + 1] = colour_table[4 * i + 1];  // green
        palette[3 * i + 2] = colour_table[4 * i + 0];  // blue
    }
    if (srt2sup_mode >= 1 && srt2sup_mode <= 4) {
        const int colour = srt2sup_mode - 1;
        palette[3 * colour] = palette[3 * colour + 1] = palette[3 * colour + 2] = 0;
    }
    return palette;
}

}  // namespace ferlin::converter

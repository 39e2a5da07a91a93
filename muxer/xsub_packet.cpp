/*
 * Reads and writes the timestamp text of XSUB packets and lays out whole packets. make_xsub_packet
 * sizes a buffer with xsub_rle_capacity and has encode_xsub_fields write the run-length data
 * behind the header, reading rows through BitmapRows. It then writes the header with the times
 * from format_xsub_time, the geometry, the second-field offset and the palette as RGB bytes, and
 * cuts the packet to its length. parse_xsub_times reads the times back from a packet's first
 * bytes.
 */
#include "xsub_packet.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace muxer {

namespace {

// Takes exactly count ASCII digits; a sign, a space or any other byte gives false.
bool read_digits(const uint8_t* p, int count, int64_t* value)
{
    int64_t v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

// One HH:MM:SS.mmm time of the timestamp text, 12 characters.
bool parse_time(const uint8_t* p, int64_t* ms)
{
    // Fixed positions: HH at 0, ':' at 2, MM at 3, ':' at 5, SS at 6, '.' or ':' at 8, mmm at 9.
    // Minutes and seconds are not range-checked. Example: "01:02:03.456" gives ((1 * 60 + 2) * 60
    // + 3) * 1000 + 456 = 3723456.
    int64_t h, m, s, f;
    if (!read_digits(p, 2, &h) || p[2] != ':' || !read_digits(p + 3, 2, &m) || p[5] != ':' ||
        !read_digits(p + 6, 2, &s) || (p[8] != '.' && p[8] != ':') ||
        !read_digits(p + 9, 3, &f))
        return false;
    *ms = ((h * 60 + m) * 60 + s) * 1000 + f;
    return true;
}

// The rows of an IndexedBitmap as the converter's encoder reads them: two pixels a byte,
// the first in the high half, with the readable slack its word-wide loads need.
class BitmapRows final : public ferlin::converter::XsubRowSource {
public:
    // The buffer holds half the width rounded up plus the slack, all zero. row() writes only the
    // packed bytes, so the slack stays zero.
    explicit BitmapRows(const IndexedBitmap& bitmap)
        : bitmap_(bitmap),
          row_((static_cast<size_t>(bitmap.width) + 1) / 2 + ferlin::converter::kXsubRowSlack, 0)
    {
    }

    // Each call overwrites the one shared buffer, so the returned pointer is good only until the
    // next call. Only the low four bits of a pixel are kept. Example: width 3 with pixels 1, 2, 3
    // gives 0x12, 0x30.
    const uint8_t* row(size_t r) override
    {
        const size_t width = static_cast<size_t>(bitmap_.width);
        const uint8_t* src = bitmap_.pixels.data() + r * width;
        for (size_t x = 0; x + 1 < width; x += 2)
            row_[x / 2] = static_cast<uint8_t>((src[x] & 0xF) << 4 | (src[x + 1] & 0xF));
        if (width % 2 == 1)
            row_[width / 2] = static_cast<uint8_t>((src[width - 1] & 0xF) << 4);
        return row_.data();
    }

private:
    const IndexedBitmap& bitmap_;
    std::vector<uint8_t> row_;
};

}  // namespace

std::optional<XsubTimes> parse_xsub_times(const uint8_t* data, size_t size)
{
    // A size of at least kXsubHeaderSize keeps bytes 0 to 26 readable. The layout is '[' at 0, the
    // start at 1, '-' at 13, the end at 14 and ']' at 26. An end before the start is not refused.
    if (data == nullptr || size < kXsubHeaderSize)
        return std::nullopt;
    if (data[0] != '[' || data[13] != '-' || data[26] != ']')
        return std::nullopt;
    XsubTimes times;
    if (!parse_time(data + 1, &times.start_ms) || !parse_time(data + 14, &times.end_ms))
        return std::nullopt;
    return times;
}

std::string format_xsub_time(int64_t ms)
{
    // Clamped to 0 .. 99:59:59.999, so the hours keep two digits and the 12-character text fits
    // the buffer. Example: 3723456 gives "01:02:03.456", and a negative time gives "00:00:00.000".
    constexpr int64_t kLargest = ((99 * 60 + 59) * 60 + 59) * 1000 + 999;
    ms = std::clamp<int64_t>(ms, 0, kLargest);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

std::vector<uint8_t> make_xsub_packet(int64_t start_ms, int64_t end_ms, int left, int top,
                                      const IndexedBitmap& bitmap,
                                      const std::array<uint32_t, 4>& palette)
{
    namespace conv = ferlin::converter;
    // The header stores the width in 16 bits, hence 65535.
    if (bitmap.width < 0 || bitmap.width > 65535 || bitmap.height < 0)
        return {};
    const size_t width = static_cast<size_t>(bitmap.width);
    const size_t height = static_cast<size_t>(bitmap.height);
    if (bitmap.pixels.size() < width * height)
        return {};
    std::array<uint8_t, 12> rgb;
    for (size_t i = 0; i < palette.size(); ++i) {
        // Each 0xRRGGBB colour splits into three bytes in R, G, B order: 0x12AB34 gives 0x12,
        // 0xAB, 0x34.
        rgb[3 * i] = static_cast<uint8_t>(palette[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(palette[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(palette[i]);
    }
    std::vector<uint8_t> packet;
    try {
        // The run-length data is written in place behind the header, into the room the
        // encoder asks for, and the packet is cut to its length afterwards.
        packet.resize(kXsubHeaderSize + conv::xsub_rle_capacity(width, height));
        BitmapRows rows(bitmap);
        uint16_t second_field = 0;
        const size_t rle_size = conv::encode_xsub_fields(rows, width, height,
                                                         packet.data() + kXsubHeaderSize,
                                                         second_field);
        conv::write_xsub_header(packet.data(), format_xsub_time(start_ms),
                                format_xsub_time(end_ms), bitmap.width, bitmap.height, left,
                                top, second_field, rgb);
        packet.resize(kXsubHeaderSize + rle_size);
    } catch (const std::bad_alloc&) {
        // Only allocation failure is caught here, and it gives an empty packet.
        return {};
    }
    return packet;
}

}  // namespace muxer

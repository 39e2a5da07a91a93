#include "xsub_packet.h"

#include <algorithm>
#include <cstdio>

namespace muxer {

namespace {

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
    int64_t h, m, s, f;
    if (!read_digits(p, 2, &h) || p[2] != ':' || !read_digits(p + 3, 2, &m) || p[5] != ':' ||
        !read_digits(p + 6, 2, &s) || (p[8] != '.' && p[8] != ':') ||
        !read_digits(p + 9, 3, &f))
        return false;
    *ms = ((h * 60 + m) * 60 + s) * 1000 + f;
    return true;
}

void put16(std::vector<uint8_t>* out, int value)
{
    out->push_back(static_cast<uint8_t>(value & 0xFF));
    out->push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Writes 4-bit units into a byte buffer, first unit in the high half of each byte.
struct NibbleWriter {
    std::vector<uint8_t>* out;
    size_t units = 0;

    void put(unsigned unit)
    {
        if (units % 2 == 0)
            out->push_back(static_cast<uint8_t>((unit & 0xF) << 4));
        else
            out->back() |= static_cast<uint8_t>(unit & 0xF);
        ++units;
    }
    // Puts `count` units holding `value`, most significant unit first.
    void put_bits(unsigned value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            put((value >> (4 * i)) & 0xF);
    }
};

void encode_row(const uint8_t* row, int width, NibbleWriter* w)
{
    int x = 0;
    while (x < width) {
        const unsigned colour = row[x] & 3;
        int run = 1;
        while (x + run < width && (row[x + run] & 3) == colour)
            ++run;
        if (run > 255 && x + run == width) {
            w->put_bits(colour, 4);  // fourteen zero bits, then the colour: rest of the row
            break;
        }
        run = std::min(run, 255);
        if (run < 4)
            w->put_bits((run << 2) | colour, 1);
        else if (run < 16)
            w->put_bits((run << 2) | colour, 2);
        else if (run < 64)
            w->put_bits((run << 2) | colour, 3);
        else
            w->put_bits((run << 2) | colour, 4);
        x += run;
    }
    if (w->units % 2 == 1)
        w->put(0);  // every row starts on a byte boundary
}

}  // namespace

std::optional<XsubTimes> parse_xsub_times(const uint8_t* data, size_t size)
{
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
    constexpr int64_t kLargest = ((99 * 60 + 59) * 60 + 59) * 1000 + 999;
    ms = std::clamp<int64_t>(ms, 0, kLargest);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

std::vector<uint8_t> encode_xsub_rle(const IndexedBitmap& bitmap, uint16_t* second_field_offset)
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(bitmap.height) * (bitmap.width / 2 + 2) + 4);
    NibbleWriter writer{&out};
    for (int y = 0; y < bitmap.height; y += 2)
        encode_row(&bitmap.pixels[static_cast<size_t>(y) * bitmap.width], bitmap.width, &writer);
    *second_field_offset = static_cast<uint16_t>(out.size());
    for (int y = 1; y < bitmap.height; y += 2)
        encode_row(&bitmap.pixels[static_cast<size_t>(y) * bitmap.width], bitmap.width, &writer);
    return out;
}

std::vector<uint8_t> make_xsub_packet(int64_t start_ms, int64_t end_ms, int left, int top,
                                      const IndexedBitmap& bitmap,
                                      const std::array<uint32_t, 4>& palette)
{
    uint16_t second_field = 0;
    const std::vector<uint8_t> rle = encode_xsub_rle(bitmap, &second_field);
    std::vector<uint8_t> packet;
    packet.reserve(kXsubHeaderSize + rle.size());
    const std::string stamp =
        "[" + format_xsub_time(start_ms) + "-" + format_xsub_time(end_ms) + "]";
    packet.insert(packet.end(), stamp.begin(), stamp.end());
    put16(&packet, bitmap.width);
    put16(&packet, bitmap.height);
    put16(&packet, left);                        // left x
    put16(&packet, top);                         // top y
    put16(&packet, left + bitmap.width - 1);     // right x
    put16(&packet, top + bitmap.height - 1);     // bottom y
    put16(&packet, second_field);                // second field, from the first RLE byte
    for (uint32_t rgb : palette) {
        packet.push_back(static_cast<uint8_t>(rgb >> 16));
        packet.push_back(static_cast<uint8_t>(rgb >> 8));
        packet.push_back(static_cast<uint8_t>(rgb));
    }
    packet.insert(packet.end(), rle.begin(), rle.end());
    return packet;
}

}  // namespace muxer

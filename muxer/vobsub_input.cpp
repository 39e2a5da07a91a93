/*
 * Turns a VobSub pair into a SubtitleTrack of XSUB packets. read_vobsub reads the .idx text, and
 * parse_vobsub_index takes from it the frame size, the 16-colour palette and the times and file
 * offsets of one language. sub_path_for finds the .sub beside the index. decode_vobsub hands the
 * size and palette to FFmpeg's DVD subtitle decoder as extradata. For each entry in time order it
 * gathers the SPU bytes with gather_spu_packet, decodes them, and passes the picture to
 * picture_to_xsub, which reduces it to four colours, clamps it to the frame and builds the packet.
 */
#include "vobsub_input.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "av_error.h"
#include "xsub_packet.h"

namespace muxer {

namespace {

// A picture whose stop time is not in its SPU packet shows until the next one starts,
// or this long when it is the last.
constexpr int64_t kDefaultShowMs = 5000;

// Index times and the sum of the delays before a timestamp stay below this, so that no
// sum of times made from them can overflow.
constexpr int64_t kLongestIndexTimeMs = int64_t{1000} * 60 * 60 * 1000;  // 1000 hours

// A language block of the index: the number from its "id:" line and the timestamp entries that
// follow it. Timestamps met before any "id:" line go into a block numbered 0 that is made for
// them.
struct Language {
    int number = -1;
    std::vector<VobSubEntry> entries;
};

// Each byte is cast to unsigned char because std::isspace is undefined for negative values other
// than EOF, and bytes above 0x7F give such values where char is signed.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Matches only when the key is followed at once by ':', so "size :" does not match and the key
// "id" does not match an "idx:" line. The value is trimmed: "timestamp: 00:00:01:000, filepos: 0"
// with key "timestamp" gives "00:00:01:000, filepos: 0".
bool starts_with_key(std::string_view line, std::string_view key, std::string_view* value)
{
    if (line.size() < key.size() + 1 || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != ':')
        return false;
    *value = trim(line.substr(key.size() + 1));
    return true;
}

// "HH:MM:SS:mmm", optionally with a leading '-' (delay lines); under 1000 hours.
bool parse_index_time(std::string_view text, int64_t* ms)
{
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    unsigned h, m, s, f;
    char tail;
    // Copied because a string_view need not end in a NUL, which sscanf requires.
    const std::string copy(text);
    // The trailing %c makes sscanf return 5 when anything follows the milliseconds, so exactly 4
    // means the text ends there. Example: "00:01:02:345" gives ((0 * 60 + 1) * 60 + 2) * 1000 +
    // 345 = 62345 ms, and "-00:00:01:500" gives -1500.
    if (std::sscanf(copy.c_str(), "%u:%u:%u:%u%c", &h, &m, &s, &f, &tail) != 4)
        return false;
    // Hours up to 999 keep the largest result, 999:59:59:999 = 3599999999 ms, below
    // kLongestIndexTimeMs (3600000000).
    if (h > 999 || m > 59 || s > 59 || f > 999)
        return false;
    *ms = ((static_cast<int64_t>(h) * 60 + m) * 60 + s) * 1000 + f;
    if (negative)
        *ms = -*ms;
    return true;
}

// Reads 16 hexadecimal colours separated by commas and spaces. Values after the sixteenth are
// ignored, and fewer than 16 fail. Each value is read from at most six characters, so "1234567"
// gives 0x123456 and the next colour starts at "7". std::stoul throws when no digit is found,
// which becomes false, and only the low 24 bits are kept.
bool parse_palette(std::string_view text, std::array<uint32_t, 16>* palette)
{
    const std::string copy(text);
    size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        while (pos < copy.size() && (copy[pos] == ',' || copy[pos] == ' '))
            ++pos;
        if (pos >= copy.size())
            return false;
        size_t used = 0;
        unsigned long value = 0;
        try {
            value = std::stoul(copy.substr(pos, 6), &used, 16);
        } catch (...) {
            return false;
        }
        if (used == 0)
            return false;
        (*palette)[i] = static_cast<uint32_t>(value & 0xFFFFFF);
        pos += used;
    }
    return true;
}

// Big-endian: the bytes 0x0A, 0x00 give 2560.
unsigned read_be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

std::string hex_offset(uint64_t offset)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(offset));
    return text;
}

// The .sub extension is tried first in the case of the index's extension: ".IDX" (all upper case)
// puts ".SUB" first, and anything else puts ".sub" first. The other case is used only when the
// first is missing and the other exists. Otherwise the first is returned even if missing, so the
// read fails on it. The error_code overload keeps exists from throwing.
std::filesystem::path sub_path_for(const std::string& idx_path, std::string* tried)
{
    std::filesystem::path path(idx_path);
    const std::string ext = path.extension().string();
    const bool upper = ext.size() > 1 && std::all_of(ext.begin() + 1, ext.end(), [](char c) {
                           return std::isupper(static_cast<unsigned char>(c));
                       });
    std::filesystem::path first = path, second = path;
    first.replace_extension(upper ? ".SUB" : ".sub");
    second.replace_extension(upper ? ".sub" : ".SUB");
    *tried = first.string();
    std::error_code ec;
    if (!std::filesystem::exists(first, ec) && std::filesystem::exists(second, ec))
        return second;
    return first;
}

// An empty file counts as success with no bytes; only a failed open or a stream left in a bad
// state fail.
bool read_whole_file(const std::filesystem::path& path, std::vector<uint8_t>* data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Where the payload of a PES packet starts (MPEG-2 or MPEG-1 header), or 0.
size_t pes_payload_start(const uint8_t* data, size_t pos, size_t end)
{
    // p skips the 4-byte start code and the 2-byte packet length. An MPEG-2 header has '10' in the
    // top bits of its first flag byte and its header data length in the third byte: at pos 0 with
    // length 5, the payload starts at 6 + 3 + 5 = 14. This result is not checked against end here;
    // the caller refuses payloads at or past end.
    size_t p = pos + 6;
    if (p + 3 <= end && (data[p] & 0xC0) == 0x80)
        return p + 3 + data[p + 2];
    // MPEG-1: stuffing bytes 0xFF, an optional 2-byte STD buffer field marked by '01', then a PTS
    // (5 bytes), a PTS and DTS (10 bytes) or the single byte 0x0F. A real payload start is never
    // 0, because p is at least pos + 6.
    while (p < end && data[p] == 0xFF)
        ++p;
    if (p < end && (data[p] & 0xC0) == 0x40)
        p += 2;
    if (p >= end)
        return 0;
    if ((data[p] & 0xF0) == 0x20)
        p += 5;
    else if ((data[p] & 0xF0) == 0x30)
        p += 10;
    else if (data[p] == 0x0F)
        p += 1;
    else
        return 0;
    return p;
}

// Turns one decoded DVD picture into an XSUB packet. The four colours of the picture
// become XSUB colours: the transparent ones colour 0, the visible ones 1 to 3 in order.
// When all four are visible, colour 0 of the picture is taken as its background.
bool picture_to_xsub(const AVSubtitleRect& rect, int64_t start_ms, int64_t end_ms,
                     int frame_width, int frame_height, SubtitlePacket* out)
{
    // rect.data[1] holds the picture's colours as 32-bit values with alpha in the top byte; a
    // colour counts as visible when its alpha is not 0. map starts all 0, so transparent colours
    // and any index at or past colour_count land on XSUB colour 0.
    const uint32_t* colours = reinterpret_cast<const uint32_t*>(rect.data[1]);
    uint8_t map[256] = {};
    std::array<uint32_t, 4> palette{};
    int visible[4];
    int visible_count = 0;
    const int colour_count = std::min(rect.nb_colors, 4);
    for (int i = 0; i < colour_count; ++i) {
        if ((colours[i] >> 24) != 0)
            visible[visible_count++] = i;
    }
    if (visible_count == 4) {
        for (int i = 0; i < 4; ++i) {
            map[i] = static_cast<uint8_t>(i);
            palette[i] = colours[i] & 0xFFFFFF;
        }
    } else {
        // Example: alphas 0, 0xFF, 0, 0xFF make colours 1 and 3 visible. Then map[1] = 1 and
        // map[3] = 2, palette[1] and palette[2] get their RGB, and palette[3] stays black and
        // unused.
        for (int k = 0; k < visible_count; ++k) {
            map[visible[k]] = static_cast<uint8_t>(k + 1);
            palette[k + 1] = colours[visible[k]] & 0xFFFFFF;
        }
    }

    // The picture is cut to the frame. Example: rect.x = -10 and rect.w = 100 on a 720-wide frame
    // give x0 = 0 and x1 = 90, and source columns start at 10. A picture wholly outside the frame
    // gives false, which the caller counts as dropped.
    const int x0 = std::max(rect.x, 0);
    const int y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.w, frame_width);
    const int y1 = std::min(rect.y + rect.h, frame_height);
    if (x1 <= x0 || y1 <= y0)
        return false;

    IndexedBitmap bitmap;
    bitmap.width = x1 - x0;
    bitmap.height = y1 - y0;
    int top = y0;
    // Players expect the two fields to have the same number of rows: an odd picture
    // gets one transparent row, below it when the frame has room, else above it.
    const bool pad = bitmap.height % 2 == 1 && (y1 < frame_height || y0 > 0);
    const bool pad_above = pad && y1 >= frame_height;
    if (pad) {
        ++bitmap.height;
        if (pad_above)
            --top;
    }
    // All pixels start as 0, so the added row stays transparent.
    bitmap.pixels.assign(static_cast<size_t>(bitmap.width) * bitmap.height, 0);
    const int first_row = pad_above ? 1 : 0;
    for (int y = y0; y < y1; ++y) {
        // Rows and columns are counted from the rect's own origin, with linesize[0] as the stride,
        // because the rect may start left of or above the frame.
        const uint8_t* src = rect.data[0] + static_cast<size_t>(y - rect.y) * rect.linesize[0];
        uint8_t* dst = &bitmap.pixels[static_cast<size_t>(y - y0 + first_row) * bitmap.width];
        for (int x = x0; x < x1; ++x)
            dst[x - x0] = map[src[x - rect.x]];
    }
    out->start_ms = start_ms;
    out->end_ms = end_ms;
    out->data = make_xsub_packet(start_ms, end_ms, x0, top, bitmap, palette);
    return true;
}

}  // namespace

// Walks the text line by line, keeping one Language per "id:" line; only the chosen language's
// entries reach the index. *index is reset first, so no values from an earlier index carry over
// into this one.
bool parse_vobsub_index(std::string_view text, VobSubIndex* index, std::string* error)
{
    *index = VobSubIndex();
    std::vector<Language> languages;
    int wanted = -1;
    int64_t delay = 0;
    size_t line_number = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        // Trimming also drops the '\r' of CRLF line endings.
        std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++line_number;
        // Keys not handled below are ignored, because the chain of tests has no final else.
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(line_number);
        std::string_view value;
        if (starts_with_key(line, "size", &value)) {
            int w = 0, h = 0;
            if (std::sscanf(std::string(value).c_str(), "%dx%d", &w, &h) != 2 || w <= 0 ||
                h <= 0 || w > 4096 || h > 4096) {
                *error = where + ": the size is not WIDTHxHEIGHT";
                return false;
            }
            index->width = w;
            index->height = h;
        } else if (starts_with_key(line, "palette", &value)) {
            if (!parse_palette(value, &index->palette)) {
                *error = where + ": the palette does not hold 16 colours";
                return false;
            }
            index->has_palette = true;
        } else if (starts_with_key(line, "langidx", &value)) {
            // std::atoi gives 0 for text that is not a number, so a bad "langidx:" asks for
            // language 0.
            wanted = std::atoi(std::string(value).c_str());
        } else if (starts_with_key(line, "id", &value)) {
            Language language;
            const size_t at = value.find("index:");
            // The number after "index:" names the language; without it, the block gets its
            // position among the blocks. delay restarts at 0, so delays apply only inside their
            // own block.
            language.number = at == std::string_view::npos
                                  ? static_cast<int>(languages.size())
                                  : std::atoi(std::string(value.substr(at + 6)).c_str());
            languages.push_back(language);
            delay = 0;
        } else if (starts_with_key(line, "delay", &value)) {
            int64_t ms = 0;
            if (!parse_index_time(value, &ms)) {
                *error = where + ": the delay is not HH:MM:SS:mmm";
                return false;
            }
            // Delays add up: "delay: 00:00:01:000" then "delay: -00:00:00:500" shift later
            // timestamps by 500 ms. The sum stays under 1000 hours, and so does each time, which
            // keeps ms + delay far from int64 overflow.
            delay += ms;
            if (delay >= kLongestIndexTimeMs || delay <= -kLongestIndexTimeMs) {
                *error = where + ": the delays add up to 1000 hours or more";
                return false;
            }
        } else if (starts_with_key(line, "timestamp", &value)) {
            const size_t comma = value.find(',');
            std::string_view pos_text;
            int64_t ms = 0;
            if (comma == std::string_view::npos ||
                !parse_index_time(trim(value.substr(0, comma)), &ms) ||
                !starts_with_key(trim(value.substr(comma + 1)), "filepos", &pos_text)) {
                *error = where + ": expected \"timestamp: HH:MM:SS:mmm, filepos: HEX\"";
                return false;
            }
            VobSubEntry entry;
            // time_ms can be negative after a negative delay; decode_vobsub treats such times as
            // 0.
            entry.time_ms = ms + delay;
            try {
                size_t used = 0;
                // std::stoull with base 16 stops at the first non-hex character. used must cover
                // the whole text, so "1a2z" is refused rather than read as 0x1a2.
                entry.filepos = std::stoull(std::string(pos_text), &used, 16);
                if (used != pos_text.size())
                    throw std::invalid_argument("filepos");
            } catch (...) {
                *error = where + ": the filepos is not a hexadecimal number";
                return false;
            }
            if (languages.empty())
                languages.push_back(Language{0, {}});
            languages.back().entries.push_back(entry);
        }
    }
    if (!index->has_palette) {
        *error = "no \"palette:\" line";
        return false;
    }
    // Without a break, the last block with the wanted number and any entries wins. If none
    // qualifies, the second loop takes the first block that has entries. Example: langidx 1 with
    // block 1 empty falls back to block 0.
    const Language* chosen = nullptr;
    for (const Language& language : languages) {
        if (language.number == wanted && !language.entries.empty())
            chosen = &language;
    }
    for (const Language& language : languages) {
        if (chosen == nullptr && !language.entries.empty())
            chosen = &language;
    }
    if (chosen == nullptr) {
        *error = "no \"timestamp:\" lines: the index holds no subtitles";
        return false;
    }
    // The entries are copied in file order; decode_vobsub sorts its own copy by time.
    index->entries = chosen->entries;
    return true;
}

// pos only moves forward, by at least 12 bytes per pack header or 6 per packet, so the loop ends
// at the file's end if not before.
bool gather_spu_packet(const uint8_t* data, size_t size, uint64_t offset,
                       std::vector<uint8_t>* spu, std::string* error)
{
    spu->clear();
    if (offset >= size) {
        *error = "filepos " + hex_offset(offset) + " lies past the end of the file";
        return false;
    }
    size_t pos = static_cast<size_t>(offset);
    int substream = -1;
    size_t expected = 0;
    for (;;) {
        if (pos + 4 > size || data[pos] != 0 || data[pos + 1] != 0 || data[pos + 2] != 1) {
            *error = pos + 4 > size
                         ? "the file ends inside the subtitle at filepos " + hex_offset(offset)
                         : "no MPEG start code at offset " + hex_offset(pos);
            return false;
        }
        const uint8_t code = data[pos + 3];
        if (code == 0xBA) {  // pack header
            if (pos + 14 > size) {
                *error = "the file ends inside a pack header at " + hex_offset(pos);
                return false;
            }
            // MPEG-2 pack headers are 14 bytes plus the stuffing count in the low three bits of
            // byte 13. MPEG-1 pack headers ('0010' in the top bits) are 12 bytes.
            if ((data[pos + 4] & 0xC0) == 0x40)
                pos += 14 + (data[pos + 13] & 7);
            else if ((data[pos + 4] & 0xF0) == 0x20)
                pos += 12;
            else {
                *error = "unknown pack header at " + hex_offset(pos);
                return false;
            }
            continue;
        }
        // Start codes below 0xBB, such as the program end code 0xB9, end the stream, so meeting
        // one before the SPU is whole is an error.
        if (code < 0xBB) {
            *error = "the stream ends before the subtitle at filepos " + hex_offset(offset) +
                     " is complete";
            return false;
        }
        if (pos + 6 > size) {
            *error = "the file ends inside a packet header at " + hex_offset(pos);
            return false;
        }
        // Every other PES packet is skipped by its 16-bit length, which counts the bytes after the
        // length field.
        const size_t end = pos + 6 + read_be16(data + pos + 4);
        if (end > size) {
            *error = "a packet at " + hex_offset(pos) + " runs past the end of the file";
            return false;
        }
        if (code == 0xBD) {  // private stream 1: sub-stream id, then SPU bytes
            const size_t payload = pes_payload_start(data, pos, end);
            if (payload == 0 || payload >= end) {
                *error = "a damaged packet header at " + hex_offset(pos);
                return false;
            }
            // The first payload byte is the sub-stream id. The first private-stream-1 packet
            // reached fixes it, and packets of other sub-streams interleaved after it are skipped.
            const int id = data[payload];
            if (substream < 0)
                substream = id;
            if (id == substream) {
                spu->insert(spu->end(), data + payload + 1, data + end);
                // The SPU's first two bytes give its whole size. They may only be complete after
                // the second payload, if the first holds one byte. Example: 0x0A 0x00 asks for
                // 2560 bytes, so payloads are gathered until there are 2560 or more and the
                // surplus is cut off.
                if (expected == 0 && spu->size() >= 2) {
                    expected = read_be16(spu->data());
                    if (expected < 4) {
                        *error = "the subtitle at filepos " + hex_offset(offset) +
                                 " has a size below 4";
                        return false;
                    }
                }
                if (expected != 0 && spu->size() >= expected) {
                    spu->resize(expected);
                    return true;
                }
            }
        }
        pos = end;
    }
}

// Reads the whole .idx and .sub into memory and hands them to decode_vobsub; each failure message
// names the file involved.
bool read_vobsub(const std::string& idx_path, int frame_width, int frame_height,
                 SubtitleTrack* track, int* dropped, std::string* error)
{
    track->packets.clear();
    *dropped = 0;
    std::vector<uint8_t> idx_bytes;
    if (!read_whole_file(idx_path, &idx_bytes)) {
        *error = "cannot read \"" + idx_path + "\"";
        return false;
    }
    VobSubIndex index;
    std::string reason;
    if (!parse_vobsub_index(
            std::string_view(reinterpret_cast<const char*>(idx_bytes.data()), idx_bytes.size()),
            &index, &reason)) {
        *error = "\"" + idx_path + "\" is not a usable VobSub index: " + reason;
        return false;
    }
    std::string sub_name;
    const std::filesystem::path sub_path = sub_path_for(idx_path, &sub_name);
    std::vector<uint8_t> sub;
    if (!read_whole_file(sub_path, &sub)) {
        *error = "cannot read \"" + sub_name + "\", the pictures of \"" + idx_path + "\"";
        return false;
    }

    return decode_vobsub(index, sub.data(), sub.size(), idx_path, frame_width, frame_height,
                         track, dropped, error);
}

bool decode_vobsub(const VobSubIndex& index, const uint8_t* sub, size_t sub_size,
                   const std::string& idx_path, int frame_width, int frame_height,
                   SubtitleTrack* track, int* dropped, std::string* error)
{
    track->packets.clear();
    *dropped = 0;
    std::string reason;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    CodecContext decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder) {
        *error = "no DVD subtitle decoder in this FFmpeg";
        return false;
    }
    // The decoder takes the frame size and the 16 colours in the index's own form.
    std::string header = "size: " + std::to_string(index.width) + "x" +
                         std::to_string(index.height) + "\npalette: ";
    // The palette goes out as 16 six-digit lowercase hexadecimal values joined by ", ", the same
    // form parse_palette reads.
    for (int i = 0; i < 16; ++i) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06x", index.palette[i]);
        header += (i ? ", " : "") + std::string(colour);
    }
    header += "\n";
    // av_mallocz zeroes the padding FFmpeg requires after extradata.
    decoder->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!decoder->extradata) {
        *error = "out of memory";
        return false;
    }
    std::copy(header.begin(), header.end(), decoder->extradata);
    decoder->extradata_size = static_cast<int>(header.size());
    int ret = avcodec_open2(decoder.get(), codec, nullptr);
    if (ret < 0) {
        *error = "cannot start the DVD subtitle decoder: " + av_error_text(ret);
        return false;
    }

    std::vector<VobSubEntry> entries = index.entries;
    // Sorted so that an entry's successor gives the end of a picture without a stop time. The sort
    // is stable, so entries with equal times keep their file order. A copy is sorted because index
    // is const.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const VobSubEntry& a, const VobSubEntry& b) { return a.time_ms < b.time_ms; });
    Packet packet;
    std::vector<uint8_t> spu;
    for (size_t n = 0; n < entries.size(); ++n) {
        const std::string which = "subtitle " + std::to_string(n + 1) + " of \"" + idx_path + "\"";
        if (!gather_spu_packet(sub, sub_size, entries[n].filepos, &spu, &reason)) {
            *error = which + ": " + reason;
            return false;
        }
        // resize fills the added padding with zeros, and packet->size leaves it out, because
        // FFmpeg decoders may read past the end of their input.
        spu.resize(spu.size() + AV_INPUT_BUFFER_PADDING_SIZE);
        packet->data = spu.data();
        packet->size = static_cast<int>(spu.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        packet->pts = AV_NOPTS_VALUE;
        AVSubtitle picture{};
        int got = 0;
        ret = avcodec_decode_subtitle2(decoder.get(), &picture, &got, packet.get());
        // Cleared so the packet no longer refers to spu, whose buffer the next gather_spu_packet
        // call rewrites.
        packet->data = nullptr;
        packet->size = 0;
        if (ret < 0) {
            *error = which + " cannot be decoded: " + av_error_text(ret);
            return false;
        }
        // An entry that yields no picture is skipped without being counted as dropped.
        if (!got)
            continue;
        // Negative entry times count as 0. Example: base 10000, start_display_time 0 and no usable
        // end_display_time. If the next entry is at 13000 the picture ends there; otherwise it
        // ends at 15000 (kDefaultShowMs).
        const int64_t base = std::max<int64_t>(entries[n].time_ms, 0);
        const int64_t start = base + picture.start_display_time;
        int64_t end;
        if (picture.end_display_time > picture.start_display_time &&
            picture.end_display_time < 0x7FFFFFFF)
            end = base + picture.end_display_time;
        else if (n + 1 < entries.size() && entries[n + 1].time_ms > start)
            end = entries[n + 1].time_ms;
        else
            end = start + kDefaultShowMs;
        bool placed = false;
        // Only the first bitmap rect of positive size that lands in the frame becomes a packet, so
        // an entry yields at most one packet.
        for (unsigned r = 0; r < picture.num_rects && !placed; ++r) {
            const AVSubtitleRect* rect = picture.rects[r];
            if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0)
                continue;
            SubtitlePacket out;
            if (picture_to_xsub(*rect, start, end, frame_width, frame_height, &out)) {
                track->packets.push_back(std::move(out));
                placed = true;
            }
        }
        // Counted as dropped only when the decoder gave rects and none was placed.
        if (!placed && picture.num_rects > 0)
            ++*dropped;
        avsubtitle_free(&picture);
    }
    return true;
}

}  // namespace muxer

/*
 * Maps two-letter language codes to Windows language ids and patches those ids, in place, into
 * each stream header of a finished AVI. AviOutput collects one id per stream and calls
 * write_stream_languages after it closes the file. The patching only looks at the first 256 KiB,
 * where the header list lies.
 */
#include "avi_language.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

namespace muxer {

namespace {

struct LanguageId {
    const char* code;
    uint16_t primary;
};

// Primary language ids of Windows (winnt.h LANG_*), for the codes a track list offers.
constexpr LanguageId kLanguages[] = {
    {"af", 0x36}, {"ar", 0x01}, {"az", 0x2C}, {"be", 0x23}, {"bg", 0x02}, {"bn", 0x45},
    {"bs", 0x1A}, {"ca", 0x03}, {"cs", 0x05}, {"cy", 0x52}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"et", 0x25}, {"eu", 0x2D}, {"fa", 0x29},
    {"fi", 0x0B}, {"fo", 0x38}, {"fr", 0x0C}, {"ga", 0x3C}, {"gl", 0x56}, {"gu", 0x47},
    {"he", 0x0D}, {"hi", 0x39}, {"hr", 0x1A}, {"hu", 0x0E}, {"hy", 0x2B}, {"id", 0x21},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ka", 0x37}, {"kk", 0x3F}, {"kn", 0x4B},
    {"ko", 0x12}, {"lt", 0x27}, {"lv", 0x26}, {"mk", 0x2F}, {"ml", 0x4C}, {"mn", 0x50},
    {"mr", 0x4E}, {"ms", 0x3E}, {"mt", 0x3A}, {"nb", 0x14}, {"nl", 0x13}, {"nn", 0x14},
    {"no", 0x14}, {"pa", 0x46}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19},
    {"sk", 0x1B}, {"sl", 0x24}, {"sq", 0x1C}, {"sr", 0x1A}, {"sv", 0x1D}, {"sw", 0x41},
    {"ta", 0x49}, {"te", 0x4A}, {"th", 0x1E}, {"tr", 0x1F}, {"uk", 0x22}, {"ur", 0x20},
    {"uz", 0x43}, {"vi", 0x2A}, {"zh", 0x04},
};

// An id is the sub-language shifted left 10 bits, OR-ed with the primary id. For example, "EN"
// lowercases to "en", whose primary is 0x09, giving 0x01 << 10 | 0x09 = 0x0409.
constexpr uint16_t kSubLanguageDefault = 0x01;

// Reads a little-endian 32-bit value; the top byte is widened to uint32_t before its shift, so bit
// 31 never overflows an int.
uint32_t le32(const char* p)
{
    return static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8 |
           static_cast<uint8_t>(p[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}

}  // namespace

uint16_t windows_language_id(std::string_view code)
{
    std::string lower(code);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const LanguageId& l : kLanguages) {
        if (lower == l.code)
            return static_cast<uint16_t>(kSubLanguageDefault << 10 | l.primary);
    }
    return 0;
}

bool write_stream_languages(const std::string& path, const std::vector<uint16_t>& ids,
                            std::string* error)
{
    // With no nonzero id (or no ids at all), the file is not touched.
    if (std::none_of(ids.begin(), ids.end(), [](uint16_t id) { return id != 0; }))
        return true;
    // A file that cannot be opened reads nothing and fails the header check below.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The stream headers lie in the "hdrl" list at the start of the file.
    std::string head(256 * 1024, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    // A file shorter than the buffer sets eof and fail on the read; without this clear, the later
    // seek and write would fail.
    file.clear();
    if (head.size() < 24 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "AVI ") != 0 ||
        head.compare(12, 4, "LIST") != 0 || head.compare(20, 4, "hdrl") != 0) {
        *error = "cannot find the stream headers in \"" + path + "\"";
        return false;
    }
    // The LIST size counts from the "hdrl" tag at offset 20, so the list ends at 20 + size; that
    // end is clipped to the bytes actually read.
    const size_t hdrl_end = std::min<size_t>(24 + le32(&head[16]) - 4, head.size());
    size_t pos = 24;
    size_t stream = 0;
    while (pos + 8 <= hdrl_end) {
        const uint32_t size = le32(&head[pos + 4]);
        // A "strl" list begins with its "strh" chunk, whose data starts at pos + 20; wLanguage
        // sits 14 bytes into that data.
        if (head.compare(pos, 4, "LIST") == 0 && pos + 20 <= hdrl_end &&
            head.compare(pos + 8, 4, "strl") == 0 && head.compare(pos + 12, 4, "strh") == 0) {
            // Streams are counted in header order, which is the stream index order of `ids`.
            if (stream < ids.size() && ids[stream] != 0) {
                const char bytes[2] = {static_cast<char>(ids[stream] & 0xFF),
                                       static_cast<char>(ids[stream] >> 8)};
                file.seekp(static_cast<std::streamoff>(pos + 20 + 14));  // strh wLanguage
                file.write(bytes, 2);
            }
            ++stream;
        }
        // Chunks are padded to an even size; other chunks, such as "avih", are stepped over whole.
        pos += 8 + size + (size & 1);
    }
    file.flush();
    // Any failed seek or write has left the stream in a failed state.
    if (!file) {
        *error = "cannot write the stream languages into \"" + path + "\"";
        return false;
    }
    return true;
}

}  // namespace muxer

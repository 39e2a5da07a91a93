// Fuzzes the timecode file reader: header, both list forms, placement and the bitmap
// search. The first byte chooses the modes; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "timecode_reader.h"

using namespace ferlin::converter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ConverterOptions options;
    options.pal_mode = (data[0] & 1) ? 1 : 2;
    options.repos_mode = (data[0] >> 1) & 1;
    options.srt2sup_mode = (data[0] >> 2) % 5;
    options.timecode_path = (data[0] & 0x80) ? "track/t.sub" : "t.sub";
    options.bitmap_path = (data[0] & 0x40) ? "bmp/" : "";
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    NullLog log;
    std::string error;
    // Whether a bitmap "exists" depends on its name only, so both search paths are taken.
    const auto table = parse_timecode_text(
        text, options, log, [](const std::string& path) { return path.size() % 3 != 0; }, error);
    if (table) {
        for (const TimecodeEntry& e : table->entries)
            if (e.start.size() != 12 || e.end.size() != 12 || e.left < 0 || e.top < 0 || e.left % 2 ||
                e.top % 2 || e.right >= 720 || e.bottom >= table->frame_height)
                __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();  // every failure carries its message
    }
    return 0;
}

// Fuzzes the VobSub index parser: the input is the .idx text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vobsub_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    muxer::VobSubIndex index;
    std::string error;
    if (!muxer::parse_vobsub_index(text, &index, &error)) {
        if (error.empty())
            __builtin_trap();  // every failure carries its reason
        return 0;
    }
    if (!index.has_palette || index.entries.empty() || index.width < 1 || index.width > 4096 ||
        index.height < 1 || index.height > 4096)
        __builtin_trap();
    for (uint32_t colour : index.palette) {
        if (colour > 0xFFFFFF)
            __builtin_trap();
    }
    return 0;
}

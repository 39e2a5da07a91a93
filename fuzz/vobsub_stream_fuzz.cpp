// Fuzzes the gathering of SPU packets from the MPEG program stream of a VobSub .sub file.
// The first two bytes are the filepos (big-endian), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vobsub_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint64_t offset = (static_cast<uint64_t>(data[0]) << 8) | data[1];
    // A copy of exactly the file's length, so that any read past it is caught.
    const std::vector<uint8_t> file(data + 2, data + size);
    std::vector<uint8_t> spu;
    std::string error;
    if (!muxer::gather_spu_packet(file.data(), file.size(), offset, &spu, &error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    // The SPU packet is as long as its own first two bytes say.
    if (spu.size() < 4 || spu.size() != ((static_cast<size_t>(spu[0]) << 8) | spu[1]))
        __builtin_trap();
    return 0;
}

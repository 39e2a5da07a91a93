// Fuzzes the reading of a VobSub .sub file: gathering the SPU packet at a filepos from
// the MPEG program stream, then decoding it and re-encoding the picture as XSUB. The
// first two bytes are the filepos (big-endian, its top bit choosing a 480-line frame
// over a 576-line one); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "vobsub_input.h"
#include "xsub_packet.h"

namespace {

unsigned le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint64_t offset = (static_cast<uint64_t>(data[0] & 0x7F) << 8) | data[1];
    const int frame_width = 720;
    const int frame_height = (data[0] & 0x80) ? 480 : 576;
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

    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    muxer::VobSubIndex index;
    index.palette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x202020, 0xC0C0C0,
                     0x000080, 0x008000, 0x800000, 0x808000, 0x800080, 0x008080, 0xFFFF00, 0x00FFFF};
    index.has_palette = true;
    index.entries.push_back({1000, offset});
    muxer::SubtitleTrack track;
    int dropped = 0;
    if (!muxer::decode_vobsub(index, file.data(), file.size(), "fuzz.idx", frame_width, frame_height,
                              &track, &dropped, &error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    for (const muxer::SubtitlePacket& packet : track.packets) {
        const auto times = muxer::parse_xsub_times(packet.data.data(), packet.data.size());
        if (!times || times->start_ms != packet.start_ms || times->end_ms != packet.end_ms ||
            packet.start_ms < 1000 || packet.end_ms <= packet.start_ms)
            __builtin_trap();
        // The picture lies within the frame, with two fields of equal rows, and the second
        // field starts inside the run-length data.
        const unsigned width = le16(packet.data, 27), height = le16(packet.data, 29);
        const unsigned left = le16(packet.data, 31), top = le16(packet.data, 33);
        const unsigned second_field = le16(packet.data, 39);
        if (width < 1 || height < 2 || height % 2 != 0 ||
            left + width > static_cast<unsigned>(frame_width) ||
            top + height > static_cast<unsigned>(frame_height) ||
            le16(packet.data, 35) != left + width - 1 || le16(packet.data, 37) != top + height - 1 ||
            second_field > packet.data.size() - muxer::kXsubHeaderSize)
            __builtin_trap();
    }
    return 0;
}

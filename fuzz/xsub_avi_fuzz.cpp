// Fuzzes the reader of XSUB streams in AVI files. The input is the file, written to one
// temporary file for the whole run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "xsub_input.h"
#include "xsub_packet.h"

namespace {

// Made once per run and never freed, so that the clean-up at exit can still name it.
const std::string& input_path()
{
    static const std::string* const path = [] {
        char name[] = "/tmp/xsub_avi_fuzz.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { std::remove(input_path().c_str()); });
        av_log_set_level(AV_LOG_QUIET);
        return new std::string(name);
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = input_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
    muxer::looks_like_avi(path);
    muxer::SubtitleTrack track;
    std::string error;
    if (!muxer::read_xsub_avi(path, &track, &error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    for (const muxer::SubtitlePacket& packet : track.packets) {
        const auto times = muxer::parse_xsub_times(packet.data.data(), packet.data.size());
        if (!times || times->start_ms != packet.start_ms || times->end_ms != packet.end_ms)
            __builtin_trap();
    }
    return 0;
}

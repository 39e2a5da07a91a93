#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavformat/version.h>
}

namespace muxer {

/// The output file under libavformat's writer: an AVIOContext over our own descriptor.
/// Large writes (the packets' payloads) go to the kernel straight from the caller's
/// memory instead of through an I/O buffer; the small pieces between them (chunk
/// headers, audio frames) are gathered and go out with the next large one, so that the
/// file is written in few large calls.
class FileSink {
public:
    FileSink() = default;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink();

    /// Opens `path` for writing, making it if needed; an earlier file there is emptied.
    bool open(const std::string& path, std::string* error);

    /// The context for AVFormatContext::pb; it stays ours.
    AVIOContext* context() const { return context_; }

    /// Writes out what is still held, closes the file and reports any failed write.
    bool close(std::string* error);

private:
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    using WriteData = const uint8_t*;
#else
    using WriteData = uint8_t*;
#endif
    static int write_packet(void* opaque, WriteData data, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    int write(const uint8_t* data, size_t size);
    int write_held(const uint8_t* data, size_t size);

    int fd_ = -1;
    AVIOContext* context_ = nullptr;
    int64_t position_ = 0;  ///< where the next byte goes
    int64_t end_ = 0;       ///< the size of the file as written so far
    std::vector<uint8_t> held_;  ///< small writes gathered; they end at position_
};

}  // namespace muxer

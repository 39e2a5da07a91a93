#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "avi_stream.h"

namespace ferlin::converter {

/// Most chunks the idx1 index holds; later chunks are still written but not indexed.
inline constexpr std::size_t kAviIndexCapacity = 1872000;
/// Most streams one file takes.
inline constexpr int kAviMaxStreams = 12;
/// Bytes the writer collects before it hands them to the system: a track's chunks are a
/// few kilobytes each, so most of them go out together with many others.
inline constexpr std::size_t kAviWriteBufferSize = std::size_t(1) << 20;

/// One idx1 entry as the writer keeps it until close.
struct AviIndexEntry {
    FourCC id{};
    std::uint32_t flags = 0;    ///< 0x10 (AVIIF_KEYFRAME) or 0
    std::int64_t position = 0;  ///< of the chunk's id in the file
    std::uint32_t size = 0;     ///< payload bytes, without the pad byte
};

/// The state of one AVI 1.0 file being written: header at the first chunk, chunks as
/// they come, idx1 and the header again at close.
struct AviWriter {
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> file_buffer;  ///< the stream's buffer; outlives `file`
    std::ostream* messages = nullptr;  ///< where write failures are reported
    int error = 0;                     ///< sticky: bit 0 set when a header list failed
    bool write_failed = false;         ///< sticky: any write or seek came up short
    /// avih: microseconds per frame, max bytes per second, padding granularity, flags,
    /// total frames, initial frames, streams, suggested buffer size, width, height,
    /// reserved x4.
    std::array<std::uint32_t, 14> main_header{};
    std::int64_t start_position = 0;
    std::int64_t riff_size_position = 0;
    std::int64_t movi_size_position = 0;
    std::int64_t end_position = 0;
    bool header_written = false;
    int format_count = 0;
    std::vector<StreamFormatSlot> formats;
    std::vector<AviStream> streams;
    std::vector<AviIndexEntry> index;
    std::size_t index_capacity = kAviIndexCapacity;

    AviWriter() = default;
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;
    ~AviWriter();
};

/// Deletes a file (or link) at `path` and creates it anew, empty. On failure prints
/// "Failed to open file: %s\n" on `messages` and gives no writer.
std::unique_ptr<AviWriter> avi_writer_create(const std::string& path, std::ostream& messages);

/// Adds a bitmap-subtitle stream; must come before the first chunk. 0 and the new index
/// in `stream_index`, or 1 and -1 when refused (a thirteenth stream and every later one,
/// or no memory for the name).
int avi_writer_add_subtitle_stream(AviWriter& writer, const SubtitleStreamFormat& format,
                                   int& stream_index);

/// Writes one chunk of a stream (flags bit 0: key frame). The first call writes the file
/// header and opens the movi list. 0 when written, 1 when not (or written short).
int avi_writer_write_chunk(AviWriter& writer, int stream_index, unsigned flags,
                           const std::uint8_t* data, std::uint32_t size);

/// Finishes the file: closes movi, appends idx1, writes the header again with the final
/// counts, fills in the RIFF size and closes the file. A writer that got no chunk leaves
/// an empty file. Gives 0, or 1 when any write of the file's life came up short, so that
/// a damaged file is never taken for a finished one.
int avi_writer_close(std::unique_ptr<AviWriter> writer);

}  // namespace ferlin::converter

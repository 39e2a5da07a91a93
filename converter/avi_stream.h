#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ferlin::converter {

/// A FourCC as spelled, first character first in the file.
using FourCC = std::array<char, 4>;

inline constexpr FourCC make_fourcc(const char (&text)[5]) {
    return {text[0], text[1], text[2], text[3]};
}

/// The caller's description of one bitmap-subtitle stream. The writer copies it, the
/// name included, so the caller may release its own name right after adding the stream.
struct SubtitleStreamFormat {
    std::uint32_t rate = 0;
    std::uint32_t scale = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    FourCC handler{};
    FourCC compression{};
    std::uint32_t quality = 0;
    std::int32_t name_length = 0;       ///< bytes of `name`; written with a 16-bit count
    const std::uint8_t* name = nullptr; ///< not terminated
};

/// What kind of data a stream carries; this writer knows bitmap subtitles only.
enum class StreamKind { BitmapSubtitle };

/// One stream of the writer: the AVI stream header ("strh") fields in the order they
/// are written, then the writer's own bookkeeping.
struct AviStream {
    FourCC type = make_fourcc("vids");
    FourCC handler{};
    std::uint32_t flags = 1;  // AVISF_DISABLED: not shown unless the player picks it
    std::uint16_t priority = 0;
    std::uint16_t language = 0;
    std::uint32_t initial_frames = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;                 ///< chunks written so far
    std::uint32_t suggested_buffer_size = 0;  ///< largest payload so far
    std::uint32_t quality = 0;
    std::uint32_t sample_size = 0;
    std::array<std::int16_t, 4> frame{};      ///< left, top, right, bottom

    StreamKind kind = StreamKind::BitmapSubtitle;
    int format_slot = 0;
};

/// A stream's format slot: the copied format and the writer's own copy of its name.
struct StreamFormatSlot {
    SubtitleStreamFormat format;
    std::vector<std::uint8_t> name;
};

/// The stream as a new bitmap-subtitle stream with the given format starts out.
AviStream make_subtitle_stream(const SubtitleStreamFormat& format, int format_slot);

/// The id of a stream's data chunks: two decimal digits of the index and the kind's code,
/// "00sb" for the first subtitle stream.
FourCC stream_chunk_id(int stream_index, StreamKind kind);

/// Counts one more chunk of `payload_size` bytes (without its pad byte).
void update_stream_counters(AviStream& stream, std::uint32_t payload_size);

}  // namespace ferlin::converter

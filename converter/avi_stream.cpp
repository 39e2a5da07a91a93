/*
 * Builds the header record of a new bitmap-subtitle stream, derives the id of its data chunks, and
 * counts each written chunk into the stream's length and largest payload.
 */
#include "avi_stream.h"

#include <cstdio>

namespace ferlin::converter {

AviStream make_subtitle_stream(const SubtitleStreamFormat& format, int format_slot) {
    AviStream stream;
    stream.handler = format.handler;
    stream.scale = format.scale;
    stream.rate = format.rate;
    stream.quality = format.quality;
    stream.frame = {0, 0, std::int16_t(format.width), std::int16_t(format.height)};
    stream.kind = StreamKind::BitmapSubtitle;
    stream.format_slot = format_slot;
    return stream;
}

FourCC stream_chunk_id(int stream_index, StreamKind kind) {
    char text[16];
    const char* code = kind == StreamKind::BitmapSubtitle ? "sb" : "??";
    // The modulo keeps the index to two digits: index 3 gives "03sb", and index 105 also gives
    // "05sb".
    std::snprintf(text, sizeof text, "%02d%s", stream_index % 100, code);
    return {text[0], text[1], text[2], text[3]};
}

void update_stream_counters(AviStream& stream, std::uint32_t payload_size) {
    ++stream.length;
    // Only a larger payload raises it, so it ends as the biggest chunk written.
    if (payload_size > stream.suggested_buffer_size) stream.suggested_buffer_size = payload_size;
}

}  // namespace ferlin::converter

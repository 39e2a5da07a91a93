#include "avi_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <ostream>

namespace ferlin::converter {

namespace {

constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAvifIsInterleaved = 0x100;
constexpr std::uint32_t kAviifKeyframe = 0x10;
constexpr std::uint32_t kPlaceholder = 0xFFFFFFFF;
constexpr std::size_t kMainHeaderFlags = 3;
constexpr std::size_t kMainHeaderStreams = 6;
constexpr std::int64_t kJunkAlignment = 2048;
constexpr std::size_t kDmlhZeroBytes = 240;

// --- file operations: every short write is reported and remembered ---------------

std::size_t file_write(AviWriter& w, const void* data, std::size_t size) {
    const std::size_t written = size ? std::fwrite(data, 1, size, w.file) : 0;
    if (written != size) {
        *w.messages << "file_write error requested : " << size << " wrote :" << written;
        w.messages->flush();
        w.write_failed = true;
    }
    return written;
}

bool put_bytes(AviWriter& w, const void* data, std::size_t size) {
    return file_write(w, data, size) == size;
}

bool put_u16(AviWriter& w, std::uint32_t value) {
    const std::uint8_t bytes[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
    return put_bytes(w, bytes, 2);
}

bool put_u32(AviWriter& w, std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                                   std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    return put_bytes(w, bytes, 4);
}

bool put_fourcc(AviWriter& w, const FourCC& code) { return put_bytes(w, code.data(), 4); }

std::int64_t tell(AviWriter& w) { return std::int64_t(std::ftell(w.file)); }

bool seek_to(AviWriter& w, std::int64_t position) {
    if (std::fseek(w.file, long(position), SEEK_SET) == 0) return true;
    w.write_failed = true;
    return false;
}

// --- chunks whose size is settled later ----------------------------------------------

// Writes the id and a placeholder size; gives the size field's position.
std::int64_t start_chunk(AviWriter& w, const FourCC& id, std::uint32_t placeholder) {
    put_fourcc(w, id);
    const std::int64_t size_position = tell(w);
    put_u32(w, placeholder);
    return size_position;
}

// "RIFF" or "LIST" with its type. Not written at all when `error` is already set; a
// failure sets bit 0 of `error`.
std::int64_t start_list(AviWriter& w, const char (&id)[5], const char (&type)[5], int& error) {
    if (error) return tell(w) + 4;
    const std::int64_t size_position = tell(w) + 4;
    if (!put_fourcc(w, make_fourcc(id)) || !put_u32(w, kPlaceholder) ||
        !put_fourcc(w, make_fourcc(type)))
        error |= 1;
    return size_position;
}

// Fills in the size field at `size_position` with the bytes written after it.
bool end_chunk(AviWriter& w, std::int64_t size_position) {
    const std::int64_t here = tell(w);
    bool ok = seek_to(w, size_position) &&
              put_u32(w, std::uint32_t(here - (size_position + 4)));
    ok = seek_to(w, here) && ok;
    return ok;
}

// --- the header ---------------------------------------------------------------------

void write_strl(AviWriter& w, const AviStream& s) {
    const StreamFormatSlot& slot = w.formats[std::size_t(s.format_slot)];
    const SubtitleStreamFormat& f = slot.format;
    const std::int64_t strl = start_list(w, "LIST", "strl", w.error);

    put_fourcc(w, make_fourcc("strh"));
    put_u32(w, 56);
    put_fourcc(w, s.type);
    put_fourcc(w, s.handler);
    put_u32(w, s.flags);
    put_u16(w, s.priority);
    put_u16(w, s.language);
    put_u32(w, s.initial_frames);
    put_u32(w, s.scale);
    put_u32(w, s.rate);
    put_u32(w, s.start);
    put_u32(w, s.length);
    put_u32(w, s.suggested_buffer_size);
    put_u32(w, s.quality);
    put_u32(w, s.sample_size);
    for (std::int16_t v : s.frame) put_u16(w, std::uint16_t(v));

    // strf: a BITMAPINFOHEADER for 4-bit pictures with the stream's compression code.
    put_fourcc(w, make_fourcc("strf"));
    put_u32(w, 40);
    put_u32(w, 40);                                   // header size
    put_u32(w, std::uint32_t(f.width));
    put_u32(w, std::uint32_t(f.height));
    put_u16(w, 1);                                    // planes
    put_u16(w, 4);                                    // bits per pixel
    put_fourcc(w, f.compression);
    put_u32(w, std::uint32_t(std::int64_t(f.width) * f.height / 2));  // image size
    for (int i = 0; i < 4; ++i) put_u32(w, 0);        // resolutions, colours used/important

    // strn: the name padded with zero bytes to an even size (no terminator when even).
    const std::uint32_t padded = (std::uint32_t(slot.name.size()) + 1) & ~1u;
    put_fourcc(w, make_fourcc("strn"));
    put_u32(w, padded);
    put_bytes(w, slot.name.data(), slot.name.size());
    if (padded > slot.name.size()) put_bytes(w, "\0", 1);

    if (!end_chunk(w, strl)) w.error |= 1;
}

void write_header(AviWriter& w) {
    w.riff_size_position = start_list(w, "RIFF", "AVI ", w.error);
    const std::int64_t hdrl = start_list(w, "LIST", "hdrl", w.error);

    put_fourcc(w, make_fourcc("avih"));
    put_u32(w, 56);
    for (std::uint32_t v : w.main_header) put_u32(w, v);

    for (const AviStream& s : w.streams) write_strl(w, s);

    int odml_error = 0;
    const std::int64_t odml = start_list(w, "LIST", "odml", odml_error);
    const std::int64_t dmlh = start_chunk(w, make_fourcc("dmlh"), kPlaceholder);
    put_u32(w, 0);  // total frames
    static const std::uint8_t zeros[kDmlhZeroBytes] = {};
    if (file_write(w, zeros, sizeof zeros) != sizeof zeros) odml_error |= 1;
    end_chunk(w, dmlh);
    end_chunk(w, odml);
    end_chunk(w, hdrl);

    // JUNK fills up to the next multiple of 2048, so that movi starts on a boundary.
    if (!odml_error) {
        put_fourcc(w, make_fourcc("JUNK"));
        const std::int64_t data_start = tell(w) + 4;
        const std::uint32_t size = std::uint32_t(kJunkAlignment - data_start % kJunkAlignment);
        put_u32(w, size);
        static const char pattern[] = "DivX ";
        std::vector<char> filler(size);
        for (std::uint32_t i = 0; i < size; ++i) filler[i] = pattern[i % 5];
        put_bytes(w, filler.data(), filler.size());
    }
}

}  // namespace

AviWriter::~AviWriter() {
    if (file) std::fclose(file);
}

std::unique_ptr<AviWriter> avi_writer_create(const std::string& path, std::ostream& messages) {
    std::unique_ptr<AviWriter> writer(new (std::nothrow) AviWriter);
    if (!writer) return nullptr;
    writer->messages = &messages;
    // Delete first, then create exclusively: an old file is replaced, never appended to,
    // and a link left at the path is not followed. Only a plain file or a link is deleted;
    // a folder or a device at the path stays, and the create then fails.
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(path, ec).type();
    if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::symlink)
        std::filesystem::remove(path, ec);
    writer->file = std::fopen(path.c_str(), "wbx");
    if (!writer->file) {
        messages << "Failed to open file: " << path << "\n";
        messages.flush();
        return nullptr;
    }
    // Chunks are small; a large buffer saves system calls. Given no buffer of its own,
    // setvbuf would keep its default size whatever size it is asked for.
    writer->file_buffer.reset(new (std::nothrow) char[kAviWriteBufferSize]);
    if (writer->file_buffer)
        std::setvbuf(writer->file, writer->file_buffer.get(), _IOFBF, kAviWriteBufferSize);
    writer->main_header[kMainHeaderFlags] = kAvifHasIndex | kAvifIsInterleaved;
    writer->start_position = tell(*writer);
    return writer;
}

int avi_writer_add_subtitle_stream(AviWriter& writer, const SubtitleStreamFormat& format,
                                   int& stream_index) {
    stream_index = -1;
    // The count is not taken back: once refused, every later stream is refused too.
    if (++writer.format_count > kAviMaxStreams) return 1;
    StreamFormatSlot slot;
    slot.format = format;
    try {
        if (format.name_length > 0 && format.name)
            slot.name.assign(format.name, format.name + format.name_length);
        writer.formats.push_back(std::move(slot));
        writer.formats.back().format.name = writer.formats.back().name.data();
        writer.streams.push_back(
            make_subtitle_stream(format, int(writer.formats.size()) - 1));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    stream_index = int(writer.streams.size()) - 1;
    return 0;
}

int avi_writer_write_chunk(AviWriter& writer, int stream_index, unsigned flags,
                           const std::uint8_t* data, std::uint32_t size) {
    if (stream_index < 0 || std::size_t(stream_index) >= writer.streams.size()) return 1;
    if (!writer.header_written) {
        writer.header_written = true;
        writer.main_header[kMainHeaderStreams] = std::uint32_t(writer.streams.size());
        write_header(writer);
        int movi_error = 0;
        writer.movi_size_position = start_list(writer, "LIST", "movi", movi_error);
        if (writer.error || movi_error) {
            writer.write_failed = true;
            return 1;
        }
    }
    AviStream& stream = writer.streams[std::size_t(stream_index)];
    const FourCC id = stream_chunk_id(stream_index, stream.kind);
    if (writer.index.size() < writer.index_capacity) {
        try {
            writer.index.push_back(
                {id, (flags & 1) ? kAviifKeyframe : 0, tell(writer), size});
        } catch (const std::bad_alloc&) {
            // Unindexed but still written, like a chunk beyond the index's capacity.
        }
    }
    if (!put_fourcc(writer, id) || !put_u32(writer, size) || !put_bytes(writer, data, size))
        return 1;
    // Every chunk starts at an even offset; the size fields keep the odd size.
    if (size % 2 && !put_bytes(writer, "\0", 1)) return 1;
    update_stream_counters(stream, size);
    return 0;
}

int avi_writer_close(std::unique_ptr<AviWriter> writer) {
    if (!writer) return 1;
    AviWriter& w = *writer;
    if (!w.index.empty()) {
        end_chunk(w, w.movi_size_position);
        const std::int64_t idx1 = start_chunk(w, make_fourcc("idx1"), 0);
        const std::int64_t movi_fourcc = w.movi_size_position + 4;
        for (const AviIndexEntry& e : w.index) {
            put_fourcc(w, e.id);
            put_u32(w, e.flags);
            put_u32(w, std::uint32_t(e.position - movi_fourcc));
            put_u32(w, e.size);
        }
        end_chunk(w, idx1);
        w.end_position = tell(w);
        // Same streams, same names: the header has the length of the first one and ends
        // where movi begins, now with every stream's final counts.
        if (seek_to(w, w.start_position)) write_header(w);
        if (seek_to(w, w.end_position)) end_chunk(w, w.riff_size_position);
        if (std::fseek(w.file, 0, SEEK_END) != 0) w.write_failed = true;
    }
    const bool flushed = std::fclose(w.file) == 0;
    w.file = nullptr;
    if (!flushed) w.write_failed = true;
    return w.write_failed ? 1 : 0;
}

}  // namespace ferlin::converter

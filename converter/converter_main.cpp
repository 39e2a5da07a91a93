#include "converter_main.h"

#include <sys/stat.h>

#include <new>
#include <ostream>

#include "avi_writer.h"
#include "bitmap_input.h"
#include "converter_log.h"
#include "timecode_reader.h"
#include "xsub_encoder.h"

namespace ferlin::converter {

namespace {

constexpr const char* kUsage[] = {
    "vantrel 1 2 3 (4) (5) (6)",
    "1: Timecodefile (Philips SVCD-Designer .sub format",
    "2: Output subtitle file (.xsub format)",
    "3: (optional) Path to bitmap files",
    "4: (optional) PALMODE1/PALMODE2(default)",
    "5: (optional) SRT2SUP1/SRT2SUP2/SRT2SUP3/SRT2SUP4",
    "6: (optional) REPOS",
};

// Memory that one entry after another uses again: no entry needs its own.
struct EntryBuffers {
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> packet;  // header and RLE data; only ever grows
};

// Reads, encodes and writes one entry's packet, the RLE data straight from the bitmap's
// bytes into the packet. Gives the message to print on failure.
bool write_entry(AviWriter& writer, int stream, const TimecodeEntry& entry,
                 const ConverterOptions& options, EntryBuffers& buffers, std::string& error) {
    if (!load_file_into(entry.bitmap_path, buffers.file)) {
        error = "Unable to open " + entry.bitmap_path + ".\n";
        return false;
    }
    std::string reason;
    BitmapRows rows;
    if (!rows.open(buffers.file.data(), buffers.file.size(), reason)) {
        error = "Cannot use bitmap " + entry.bitmap_path + ": " + reason + ".\n";
        return false;
    }
    const std::size_t width = std::size_t(rows.width());
    const std::size_t height = std::size_t(rows.height());
    const std::size_t capacity = kXsubHeaderSize + xsub_rle_capacity(width, height);
    try {
        if (buffers.packet.size() < capacity) buffers.packet.resize(capacity);
    } catch (const std::bad_alloc&) {
        error = "Unable to create subtitle packet.\n";
        return false;
    }
    std::uint8_t* packet = buffers.packet.data();
    std::uint16_t second_field_offset = 0;
    const std::size_t rle_length =
        encode_xsub_fields(rows, width, height, packet + kXsubHeaderSize, second_field_offset);
    const std::array<std::uint8_t, 12> palette =
        make_packet_palette(rows.colour_table(), options.srt2sup_mode);
    if (!write_xsub_header(packet, entry.start, entry.end, rows.width(), rows.height(), entry.left,
                           entry.top, second_field_offset, palette)) {
        error = "Unable to create subtitle packet.\n";
        return false;
    }
    // A failed chunk does not stop the run; the writer remembers it for the close.
    avi_writer_write_chunk(writer, stream, 0, packet, std::uint32_t(kXsubHeaderSize + rle_length));
    return true;
}

// The input file that the output path names, if any: the same file under any name.
const std::string* input_at(const std::string& output, const std::string& timecode,
                            const TimecodeTable& table) {
    struct stat output_status;
    if (::stat(output.c_str(), &output_status) != 0) return nullptr;
    auto is_output = [&](const std::string& path) {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 && status.st_dev == output_status.st_dev &&
               status.st_ino == output_status.st_ino;
    };
    if (is_output(timecode)) return &timecode;
    for (const TimecodeEntry& entry : table.entries)
        if (is_output(entry.bitmap_path)) return &entry.bitmap_path;
    return nullptr;
}

}  // namespace

std::optional<ConverterOptions> parse_command_line(const std::vector<std::string>& args,
                                                   std::string& error) {
    if (args.size() < 2) {
        error = "Not enough parameter";
        return std::nullopt;
    }
    if (args.size() > 6) {
        error = "To many parameter";
        return std::nullopt;
    }
    ConverterOptions options;
    options.timecode_path = args[0];
    options.output_path = args[1];
    // Keywords match whole and case-sensitively, in any order; the last word wins.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "PALMODE1")
            options.pal_mode = 1;
        else if (a == "PALMODE2")
            options.pal_mode = 2;
        else if (a.size() == 8 && a.starts_with("SRT2SUP") && a[7] >= '1' && a[7] <= '4')
            options.srt2sup_mode = a[7] - '0';
        else if (a == "REPOS")
            options.repos_mode = 1;
        else
            options.bitmap_path = a;
    }
    return options;
}

int run_converter(const std::vector<std::string>& args, std::ostream& out,
                  const std::string& log_path) {
    std::string error;
    const std::optional<ConverterOptions> parsed = parse_command_line(args, error);
    if (!parsed) {
        out << error << "\n";
        for (const char* line : kUsage) out << line << "\n";
        out.flush();
        return kExitFailure;
    }
    const ConverterOptions& options = *parsed;
    out << "Timecode file: " << options.timecode_path << "\n"
        << "Subtitle file: " << options.output_path << "\n"
        << "Bitmap file path: " << options.bitmap_path << "\n"
        << "PAL Mode: " << options.pal_mode << "\n"
        << "SRT2SUP Mode: " << options.srt2sup_mode << "\n"
        << "REPOS Mode: " << options.repos_mode << "\n";
    out.flush();

    FileLog log;
    if (!log.create(log_path)) {
        out << "Cannot create logfile\n";
        out.flush();
        return kExitFailure;
    }
    const std::optional<TimecodeTable> table =
        read_timecode_file(options.timecode_path, options, log, error);
    if (!table) {
        out << error;
        out.flush();
        return kExitFailure;
    }
    const int height = track_height(table->frame_height, options.pal_mode);
    log.line(std::to_string(height));
    log.close();

    // Creating the output deletes whatever file is at its path first: never one of the
    // run's own inputs.
    if (const std::string* input = input_at(options.output_path, options.timecode_path, *table)) {
        out << "Output file " << options.output_path << " is the input file " << *input << ".\n";
        out.flush();
        return kExitFailure;
    }

    // Nothing touches the output path before every entry has passed its checks.
    std::unique_ptr<AviWriter> writer = avi_writer_create(options.output_path, out);
    if (!writer) {
        out << "Unable to open " << options.output_path << ".\n";
        out.flush();
        return kExitFailure;
    }
    const std::string stream_name = "sub";
    SubtitleStreamFormat format;
    format.rate = 0;
    format.scale = 0;
    format.width = kFrameWidth;
    format.height = height;
    format.handler = make_fourcc("divx");
    format.compression = make_fourcc("DXSB");
    format.quality = 0;
    format.name = reinterpret_cast<const std::uint8_t*>(stream_name.data());
    format.name_length = 3;
    int stream = -1;
    if (avi_writer_add_subtitle_stream(*writer, format, stream) != 0) {
        out << "Unable to add subtitle track.\n";
        out.flush();
        return kExitFailure;
    }
    EntryBuffers buffers;
    for (const TimecodeEntry& entry : table->entries) {
        if (!write_entry(*writer, stream, entry, options, buffers, error)) {
            // The writer is not closed: the file keeps what was written so far, with no
            // index and no final sizes, so that no player takes it for a finished file.
            out << error;
            out.flush();
            return kExitFailure;
        }
    }
    if (avi_writer_close(std::move(writer)) != 0) {
        out << "Unable to write " << options.output_path << ".\n";
        out.flush();
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace ferlin::converter

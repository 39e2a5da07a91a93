/*
 * Implements the test fixtures: scratch folders, running programs and catching their output,
 * building inputs with ffmpeg or by hand, and reading muxer output back. Programs run through
 * run_program, which forks and execs without a shell and collects stdout and stderr through
 * temporary files; capture and the ffmpeg helpers build on it. AVI output is read either through
 * libavformat (read_packets) or by a raw RIFF walk (movi_chunks, stream_languages). Converter
 * inputs are written as BMP files plus a timecode list for vantrel, and VobSub inputs are encoded
 * byte by byte into SPU packets inside 2048-byte MPEG-2 packs.
 */
#include "mux_fixtures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace muxer::testing {

namespace fs = std::filesystem;

WorkDir::WorkDir(const std::string& name)
{
    // The process id keeps concurrent test processes apart; the folder is cleared first in case an
    // earlier run with the same id left it behind.
    path_ = fs::path(MUXER_TEST_WORK_ROOT) / (name + "-" + std::to_string(getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

WorkDir::~WorkDir()
{
    // The error_code overload of remove_all does not throw, so a failed cleanup cannot raise from
    // a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::string> WorkDir::listing() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives entries in no set order.
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // trunc makes the new content replace a longer file at the path entirely.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An ASSERT in a void helper only returns from the helper; the test still records the failure.
    ASSERT_TRUE(out.good()) << path;
}

void write_file(const std::string& path, const std::string& text)
{
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder)
{
    // mkstemp replaces the XXXXXX in place, so these arrays then hold the real names later passed
    // to read_text and unlink.
    char out_name[] = "/tmp/muxer-test-out-XXXXXX";
    char err_name[] = "/tmp/muxer-test-err-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    RunResult result;
    const pid_t pid = fork();
    // In the child: run in `folder`, with stdout and stderr going to the temporary files and stdin
    // read from /dev/null so the program never waits on the terminal.
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        // argv[0] is the program path, then the arguments, ending in the null pointer execv
        // requires.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so `program` must be a path; tool looks one up for the
        // system tools.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // The output files are read only after the child has exited, so they are complete.
    waitpid(pid, &status, 0);
    // A program killed by a signal is reported as 128 plus the signal number, e.g. 137 for
    // SIGKILL.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(out_fd);
    close(err_fd);
    result.out = read_text(out_name);
    result.err = read_text(err_name);
    unlink(out_name);
    unlink(err_name);
    return result;
}

std::string divxmux_path() { return DIVXMUX_PATH; }

std::string vantrel_path()
{
#ifdef VANTREL_PATH
    return VANTREL_PATH;
#else
    return "";
#endif
}

RunResult run_divxmux(const std::vector<std::string>& args, const std::string& folder)
{
    return run_program(divxmux_path(), args, folder);
}

static std::string tool(const char* name)
{
    // Looks in fixed folders because run_program does no PATH search; when none holds the tool,
    // the bare name is passed on.
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return name;
}

std::string capture(const std::string& program, const std::vector<std::string>& args)
{
    const RunResult r = run_program(tool(program.c_str()), args);
    // A non-zero exit fails the test, but the output is still returned.
    EXPECT_EQ(r.status, 0) << program << " failed: " << r.err;
    return r.out;
}

void make_source_avi(const std::string& path, const std::string& size, const std::string& rate,
                     int audio_streams, double seconds)
{
    const std::string d = std::to_string(seconds);
    std::vector<std::string> args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=black:size=" + size + ":rate=" + rate + ":duration=" + d};
    // Input 0 is the video; audio input a is a sine of 440 × (a + 1) Hz, so 440 and 880 Hz for two
    // streams.
    for (int a = 0; a < audio_streams; ++a) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(440 * (a + 1)) +
                                     ":sample_rate=44100:duration=" + d});
    }
    // One -map per input, 0 to audio_streams, so the output streams keep the input order.
    for (int i = 0; i <= audio_streams; ++i)
        args.insert(args.end(), {"-map", std::to_string(i)});
    args.insert(args.end(), {"-c:v", "mpeg4", "-vtag", "DX50", "-q:v", "4", "-g", "12"});
    if (audio_streams >= 1)
        args.insert(args.end(), {"-c:a:0", "libmp3lame", "-b:a:0", "64k"});
    if (audio_streams >= 2)
        args.insert(args.end(), {"-c:a:1", "ac3", "-b:a:1", "96k"});
    args.push_back(path);
    capture("ffmpeg", args);
}

std::string packet_md5s(const std::string& path, const std::vector<std::string>& maps)
{
    std::vector<std::string> args = {"-v", "error", "-i", path};
    for (const std::string& m : maps)
        args.insert(args.end(), {"-map", m});
    args.insert(args.end(), {"-c", "copy", "-f", "framemd5", "-"});
    // Stream copy keeps the packets as stored, so the hashes compare packet contents, not decoded
    // frames.
    std::istringstream lines(capture("ffmpeg", args));
    std::string line, kept;
    while (std::getline(lines, line)) {
        // Drops blank lines and the '#' header lines, which describe the file rather than its
        // packets.
        if (!line.empty() && line[0] != '#')
            kept += line + "\n";
    }
    return kept;
}

std::vector<uint8_t> overlay_frame(const std::string& path, int subtitle, double seconds,
                                   int width, int height)
{
    char at[32];
    // Three decimals, e.g. 1.5 s becomes "1.500".
    std::snprintf(at, sizeof at, "%.3f", seconds);
    // The overlay filter draws the subtitle stream over the video; with -ss after the input,
    // ffmpeg decodes up to that time and keeps one frame from there.
    const std::string out = capture(
        "ffmpeg", {"-v", "error", "-i", path, "-filter_complex",
                   "[0:v][0:s:" + std::to_string(subtitle) + "]overlay[v]", "-map", "[v]", "-ss",
                   at, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // RGB24 is three bytes per pixel, e.g. 720 × 576 × 3 = 1244160 bytes for one frame.
    EXPECT_EQ(out.size(), static_cast<size_t>(width) * height * 3);
    return std::vector<uint8_t>(out.begin(), out.end());
}

Rgb pixel(const std::vector<uint8_t>& rgb, int width, int x, int y)
{
    // Row-major RGB24 offset: with width 720, pixel (10, 2) starts at (2 × 720 + 10) × 3 = 4350.
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    // When the three bytes would not all fit in the buffer, the result has -1 components instead
    // of reading past it.
    if (at + 2 >= rgb.size())
        return Rgb{-1, -1, -1};
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
}

bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::vector<ReadPacket> read_packets(const std::string& path)
{
    std::vector<ReadPacket> packets;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "libavformat cannot open " << path;
        return packets;
    }
    AVPacket* packet = av_packet_alloc();
    size_t order = 0;
    while (av_read_frame(context, packet) >= 0) {
        packets.push_back({packet->stream_index, packet->pts, order++,
                           std::vector<uint8_t>(packet->data, packet->data + packet->size)});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return packets;
}

namespace {

uint32_t le32(const std::string& d, size_t at)
{
    // Little-endian; the top byte is widened to uint32_t before its 24-bit shift, so a byte of
    // 0x80 or more is not shifted as a signed int.
    return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 |
           static_cast<uint8_t>(d[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

void walk_chunks(const std::string& d, size_t pos, size_t end, bool in_movi,
                 std::vector<AviChunk>* chunks)
{
    // Each chunk is a four-character id, a 32-bit little-endian size and the body; the walk stops
    // when fewer than 8 bytes remain before `end`.
    while (pos + 8 <= end) {
        const std::string id = d.substr(pos, 4);
        const size_t size = le32(d, pos + 4);
        const size_t body = pos + 8;
        // A size that runs past the file stops the walk with a test failure rather than reading
        // beyond the string.
        if (body + size > d.size()) {
            ADD_FAILURE() << "chunk " << id << " at " << pos << " runs past the end";
            return;
        }
        if (id == "RIFF" || id == "LIST") {
            // A RIFF or LIST body starts with its four-character type; the walk goes inside, and
            // everything nested below a "movi" list counts as data.
            const std::string type = d.substr(body, 4);
            walk_chunks(d, body + 4, body + size, in_movi || type == "movi", chunks);
        } else if (in_movi && std::isdigit(static_cast<unsigned char>(id[0])) &&
                   std::isdigit(static_cast<unsigned char>(id[1]))) {
            // Data ids are two stream digits then the kind, e.g. "01wb" gives stream 1 and kind
            // "wb"; other chunks are passed over.
            chunks->push_back({std::stoi(id.substr(0, 2)), id.substr(2),
                               std::vector<uint8_t>(d.begin() + body, d.begin() + body + size)});
        }
        // An odd-sized body is followed by one pad byte, e.g. a 7-byte body moves the walk on by
        // 16.
        pos = body + size + (size & 1);
    }
}

}  // namespace

std::vector<AviChunk> movi_chunks(const std::string& path)
{
    const std::string d = read_text(path);
    std::vector<AviChunk> chunks;
    walk_chunks(d, 0, d.size(), false, &chunks);
    return chunks;
}

std::vector<int> stream_languages(const std::string& path)
{
    const std::string d = read_text(path);
    std::vector<int> languages;
    // Matches starting at 64 KiB or later are not looked at.
    for (size_t at = d.find("strh"); at != std::string::npos && at < 64 * 1024; at = d.find("strh", at + 4)) {
        // A stream header directly follows the "strl" list type, so other occurrences of the text
        // are skipped; wLanguage is the 16-bit little-endian field at byte 14 of the body, which
        // starts 8 bytes after the id.
        if (at >= 8 && d.compare(at - 4, 4, "strl") == 0 && at + 8 + 16 <= d.size())
            languages.push_back(static_cast<uint8_t>(d[at + 8 + 14]) | static_cast<uint8_t>(d[at + 8 + 15]) << 8);
    }
    return languages;
}

XsubHeader parse_header(const std::vector<uint8_t>& p)
{
    XsubHeader h;
    // The reads below reach byte 52, so 53 bytes are needed; a shorter packet fails the test and
    // yields default fields.
    if (p.size() < 53) {
        ADD_FAILURE() << "XSUB packet of " << p.size() << " bytes";
        return h;
    }
    auto u16 = [&](size_t at) { return p[at] | (p[at + 1] << 8); };
    // The first 27 bytes are kept as they are; six 16-bit little-endian fields follow at bytes 27
    // to 38.
    h.stamp.assign(p.begin(), p.begin() + 27);
    h.width = u16(27);
    h.height = u16(29);
    h.left = u16(31);
    h.top = u16(33);
    h.right = u16(35);
    h.bottom = u16(37);
    // Four RGB triples start at byte 41; bytes 39 and 40 are not read.
    for (int i = 0; i < 4; ++i)
        h.palette[i] = Rgb{p[41 + 3 * i], p[42 + 3 * i], p[43 + 3 * i]};
    return h;
}

IndexImage make_image(int width, int height, const std::function<int(int x, int y)>& index)
{
    IndexImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.indices.push_back(static_cast<uint8_t>(index(x, y)));
    return image;
}

static void put16(std::vector<uint8_t>* out, unsigned v)
{
    out->push_back(v & 0xFF);
    out->push_back((v >> 8) & 0xFF);
}
static void put32(std::vector<uint8_t>* out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::vector<uint8_t> make_bmp(const IndexImage& image, const std::array<Rgb, 4>& colours)
{
    // Four bits per pixel, each row padded to a multiple of 4 bytes: width 10 needs 5 bytes and
    // gets (10 + 7) / 8 × 4 = 8.
    const int row_bytes = (image.width + 7) / 8 * 4;
    std::vector<uint8_t> pixels;
    // BMP stores the bottom row first, so rows are taken from the image's last row upward.
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(row_bytes, 0);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t v = image.indices[static_cast<size_t>(y) * image.width + x];
            // Even columns take the high nibble, odd ones the low.
            row[x / 2] |= x % 2 == 0 ? v << 4 : v;
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    // A 14-byte file header, a 40-byte info header and a colour table of 16 four-byte entries.
    const uint32_t offset = 14 + 40 + 64;
    std::vector<uint8_t> bmp = {'B', 'M'};
    put32(&bmp, offset + static_cast<uint32_t>(pixels.size()));
    put32(&bmp, 0);
    put32(&bmp, offset);
    put32(&bmp, 40);
    put32(&bmp, image.width);
    // A positive height marks the bottom-up row order written above; one plane, 4 bits per pixel
    // and no compression follow.
    put32(&bmp, image.height);
    put16(&bmp, 1);
    put16(&bmp, 4);
    put32(&bmp, 0);
    put32(&bmp, static_cast<uint32_t>(pixels.size()));
    put32(&bmp, 0);
    put32(&bmp, 0);
    put32(&bmp, 16);
    put32(&bmp, 0);
    // Colour entries are stored blue, green, red, zero; entries 4 to 15 are black.
    for (int i = 0; i < 16; ++i) {
        const Rgb c = i < 4 ? colours[i] : Rgb{};
        bmp.insert(bmp.end(), {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g),
                               static_cast<uint8_t>(c.r), 0});
    }
    bmp.insert(bmp.end(), pixels.begin(), pixels.end());
    return bmp;
}

static std::string three(int v)
{
    char text[16];
    // e.g. 64 becomes "064", the three-digit width the list fields use.
    std::snprintf(text, sizeof text, "%03d", v);
    return text;
}

std::string make_xsub_track(const std::string& folder, bool pal, const std::array<Rgb, 4>& colours,
                            const std::vector<TrackEntry>& entries)
{
    std::string text = "# PHILIPS SVCD DESIGNER 1.5 - 2.0 SUBTITLES FILE\r\n# GENERATED BY Ferlin\r\n"
                       "[HEADER]\r\nTITLE\r\n";
    text += pal ? "FRAMERATE\tPAL\r\n" : "FRAMERATE\tNTSC\r\n";
    text += "DROPFRAME\tNO\r\nCONTRAST\t(0 15 15 15)\r\nCOLOR\t\t(0 1 2 3)\r\n\r\n[PALETTE]\r\n";
    for (int i = 0; i < 4; ++i)
        text += std::to_string(i) + " (" + std::to_string(colours[i].r) + ", " +
                std::to_string(colours[i].g) + ", " + std::to_string(colours[i].b) + ")\r\n";
    text += "\r\n[LIST]\r\n";
    // Bitmaps are numbered from 1 (Converted00001.bmp first) and each is named on its own list
    // line with its start, end, size and position.
    for (size_t k = 0; k < entries.size(); ++k) {
        char name[48];
        std::snprintf(name, sizeof name, "Converted%05zu.bmp", k + 1);
        const TrackEntry& e = entries[k];
        write_file((fs::path(folder) / name).string(), make_bmp(e.image, colours));
        std::string end = e.end;
        end[8] = ':';  // the list line's end time has a colon before its milliseconds
        text += std::string(name) + " " + e.start + " " + end + " " + three(e.image.width) + " " +
                three(e.image.height) + " " + three(e.x) + " " + three(e.y) + "\r\n";
    }
    write_file((fs::path(folder) / "Converted.sub").string(), text);
    // Runs the converter in `folder` with relative names; a non-zero status fails the test and
    // shows what it printed, but the path is returned all the same.
    const RunResult r = run_program(vantrel_path(), {"Converted.sub", "t.xsub"}, folder);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return (fs::path(folder) / "t.xsub").string();
}

// ---- VobSub ----

namespace {

// Packs 4-bit values two to a byte, high nibble first; `half` is true while the last byte still
// has its low nibble free.
struct NibbleOut {
    std::vector<uint8_t> bytes;
    bool half = false;
    void put(unsigned v)
    {
        if (!half)
            bytes.push_back(static_cast<uint8_t>((v & 0xF) << 4));
        else
            bytes.back() |= v & 0xF;
        half = !half;
    }
    void align()
    {
        if (half)
            put(0);
    }
};

// DVD subtitle run-length coding of one row: runs of 1-3, 4-15, 16-63, 64-255 pixels in
// 1 to 4 nibbles, a zero count meaning "to the end of the row".
void spu_row(const IndexImage& image, int y, NibbleOut* out)
{
    int x = 0;
    while (x < image.width) {
        const int c = image.indices[static_cast<size_t>(y) * image.width + x];
        int n = 1;
        while (x + n < image.width && image.indices[static_cast<size_t>(y) * image.width + x + n] == c)
            ++n;
        // A run of more than 255 pixels that reaches the row end becomes the code 0 0 0 c; a long
        // run that stops earlier is split into 255-pixel pieces instead.
        if (x + n == image.width && n > 255) {
            for (unsigned v : {0u, 0u, 0u, static_cast<unsigned>(c)})
                out->put(v);
            break;
        }
        n = std::min(n, 255);
        // The count sits above the two colour bits; e.g. 5 pixels of index 2 give code 22, written
        // as the nibbles 1 and 6.
        const unsigned code = (n << 2) | c;
        const int nibbles = n < 4 ? 1 : n < 16 ? 2 : n < 64 ? 3 : 4;
        for (int i = nibbles - 1; i >= 0; --i)
            out->put((code >> (4 * i)) & 0xF);
        x += n;
    }
    out->align();
}

std::vector<uint8_t> make_spu(const VobSubPicture& p)
{
    // Even rows are coded into `top` and odd rows into `bottom`, as two separate fields.
    NibbleOut top, bottom;
    for (int y = 0; y < p.image.height; y += 2)
        spu_row(p.image, y, &top);
    for (int y = 1; y < p.image.height; y += 2)
        spu_row(p.image, y, &bottom);
    // Four bytes held for the packet size and the control-sequence offset, filled in once both are
    // known.
    std::vector<uint8_t> spu(4, 0);
    const unsigned top_at = 4;
    spu.insert(spu.end(), top.bytes.begin(), top.bytes.end());
    const unsigned bottom_at = static_cast<unsigned>(spu.size());
    spu.insert(spu.end(), bottom.bytes.begin(), bottom.bytes.end());
    const unsigned first = static_cast<unsigned>(spu.size());
    // The first control sequence is 24 bytes: 4 for delay and link, 3 for colours, 3 for alpha, 7
    // for the area, 5 for field offsets, 1 for start, 1 for the end byte.
    const unsigned second = first + 4 + 3 + 3 + 7 + 5 + 1 + 1;
    auto be16 = [&](unsigned v) {
        spu.push_back((v >> 8) & 0xFF);
        spu.push_back(v & 0xFF);
    };
    be16(0);                                   // delay
    // Without a stop, the first sequence links to itself, which marks it as the last.
    be16(p.stop_delay ? second : first);       // next control sequence
    spu.push_back(0x03);                       // colours
    be16((p.colour[3] << 12) | (p.colour[2] << 8) | (p.colour[1] << 4) | p.colour[0]);
    spu.push_back(0x04);                       // alpha
    be16((p.alpha[3] << 12) | (p.alpha[2] << 8) | (p.alpha[1] << 4) | p.alpha[0]);
    // End coordinates are inclusive, e.g. x 100 with width 50 gives x2 149.
    const int x2 = p.x + p.image.width - 1, y2 = p.y + p.image.height - 1;
    // Each start and end pair is packed as two 12-bit values in three bytes.
    spu.insert(spu.end(), {0x05, static_cast<uint8_t>(p.x >> 4),
                           static_cast<uint8_t>(((p.x & 0xF) << 4) | (x2 >> 8)),
                           static_cast<uint8_t>(x2 & 0xFF), static_cast<uint8_t>(p.y >> 4),
                           static_cast<uint8_t>(((p.y & 0xF) << 4) | (y2 >> 8)),
                           static_cast<uint8_t>(y2 & 0xFF)});
    spu.push_back(0x06);                       // field offsets
    // Field offsets count from the packet start: the top field at 4, the bottom right after it.
    be16(top_at);
    be16(bottom_at);
    spu.push_back(0x01);                       // start display
    spu.push_back(0xFF);
    if (p.stop_delay) {
        // The stop sequence: its delay, a link to itself as the last sequence, the stop command
        // and the end byte.
        be16(p.stop_delay);
        be16(second);
        spu.push_back(0x02);                   // stop display
        spu.push_back(0xFF);
    }
    // Written last, once every control byte is in place; the size and control offset are
    // big-endian.
    spu[0] = (spu.size() >> 8) & 0xFF;
    spu[1] = spu.size() & 0xFF;
    spu[2] = (first >> 8) & 0xFF;
    spu[3] = first & 0xFF;
    return spu;
}

// Packs of 2048 bytes: pack header, one private-stream-1 PES packet (the first with a
// PTS), and a padding packet to fill the pack.
std::vector<uint8_t> make_packs(const std::vector<uint8_t>& spu, int64_t time_ms)
{
    std::vector<uint8_t> out;
    size_t sent = 0;
    bool first = true;
    while (sent < spu.size()) {
        std::vector<uint8_t> pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
        // The first PES header carries 5 PTS bytes after its 3 base bytes; later ones have only
        // the 3.
        const size_t header = first ? 3 + 5 : 3;
        // 2048 less the pack header, the PES start code and length (6), the PES header, the
        // sub-stream byte and the 6-byte padding header: the first pack takes 2048 − 14 − 6 − 8 −
        // 1 − 6 = 2013 SPU bytes.
        const size_t room = 2048 - pack.size() - 6 - header - 1 - 6;  // keep room for padding
        const size_t chunk = std::min(room, spu.size() - sent);
        // The PES length counts the bytes after the length field: header, sub-stream byte and
        // payload.
        const size_t length = header + 1 + chunk;
        pack.insert(pack.end(), {0, 0, 1, 0xBD, static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length & 0xFF), 0x81});
        if (first) {
            // Milliseconds to 90 kHz ticks, e.g. 1000 ms is 90000, spread over five bytes with
            // marker bits as an MPEG-2 PES header holds it.
            const int64_t pts = time_ms * 90;
            pack.insert(pack.end(), {0x80, 5, static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)),
                                     static_cast<uint8_t>(pts >> 22),
                                     static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1),
                                     static_cast<uint8_t>(pts >> 7),
                                     static_cast<uint8_t>(((pts << 1) & 0xFE) | 1)});
        } else {
            pack.insert(pack.end(), {0x00, 0});
        }
        pack.push_back(0x20);  // sub-stream 0
        pack.insert(pack.end(), spu.begin() + sent, spu.begin() + sent + chunk);
        sent += chunk;
        // What is left of the 2048 bytes after the padding packet's own 6-byte header; 0 when the
        // chunk filled the room.
        const size_t pad = 2048 - pack.size() - 6;
        pack.insert(pack.end(), {0, 0, 1, 0xBE, static_cast<uint8_t>(pad >> 8), static_cast<uint8_t>(pad)});
        pack.insert(pack.end(), pad, 0xFF);
        out.insert(out.end(), pack.begin(), pack.end());
        first = false;
    }
    return out;
}

std::string index_time(int64_t ms)
{
    char text[32];
    // e.g. 3723045 ms gives "01:02:03:045".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

}  // namespace

void make_vobsub(const std::string& base, int width, int height,
                 const std::array<uint32_t, 16>& palette, const std::vector<VobSubPicture>& pictures)
{
    std::string idx = "# VobSub index file, v7 (do not modify this line!)\n#\n";
    idx += "size: " + std::to_string(width) + "x" + std::to_string(height) + "\npalette: ";
    for (int i = 0; i < 16; ++i) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "%s%06x", i ? ", " : "", palette[i]);
        idx += colour;
    }
    idx += "\n\nlangidx: 0\n\nid: en, index: 0\n";
    std::vector<uint8_t> sub;
    for (const VobSubPicture& p : pictures) {
        char pos[64];
        // The byte offset of the picture's first pack in the .sub, as 9 hex digits; since every
        // pack is 2048 bytes, these fall on multiples of 2048.
        std::snprintf(pos, sizeof pos, "%09zx", sub.size());
        idx += "timestamp: " + index_time(p.time_ms) + ", filepos: " + pos + "\n";
        // Each picture starts a new run of packs, so no pack holds parts of two pictures.
        const std::vector<uint8_t> packs = make_packs(make_spu(p), p.time_ms);
        sub.insert(sub.end(), packs.begin(), packs.end());
    }
    write_file(base + ".idx", idx);
    write_file(base + ".sub", sub);
}

}  // namespace muxer::testing

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace muxer::testing {

/// A fresh folder under the test's build folder, removed again at the end.
class WorkDir {
public:
    explicit WorkDir(const std::string& name);
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    /// The names of the files in the folder, sorted.
    std::vector<std::string> listing() const;

private:
    std::filesystem::path path_;
};

/// What a finished program left: its exit status and what it printed.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs a program directly with its argument list (no shell) in `folder`.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder = ".");

/// Runs divxmux (the one built beside these tests).
RunResult run_divxmux(const std::vector<std::string>& args, const std::string& folder = ".");

std::string divxmux_path();
/// The converter built in the same tree, or "" when this tree does not build it.
std::string vantrel_path();

/// Makes an AVI with `ffmpeg`: MPEG-4 video tagged DX50, black, of `size` at `rate`
/// ("25" or "30000/1001"), with `audio_streams` sine tones (MP3, then AC-3).
void make_source_avi(const std::string& path, const std::string& size, const std::string& rate,
                     int audio_streams, double seconds);

/// The output of a command, or fails the test when it exits non-zero.
std::string capture(const std::string& program, const std::vector<std::string>& args);

/// `ffmpeg -f framemd5 -c copy` of the given input stream specifiers, without its
/// comment lines.
std::string packet_md5s(const std::string& path, const std::vector<std::string>& maps);

/// The frame that ffmpeg shows at `seconds` with subtitle stream `subtitle` overlaid on
/// the video, as RGB24 bytes.
std::vector<uint8_t> overlay_frame(const std::string& path, int subtitle, double seconds,
                                   int width, int height);

struct Rgb {
    int r = 0, g = 0, b = 0;
};
Rgb pixel(const std::vector<uint8_t>& rgb, int width, int x, int y);
bool near(const Rgb& a, const Rgb& b, int tolerance = 48);

/// The packets of one stream as libavformat reads them, in file order, with the index of
/// each among all packets of the file.
struct ReadPacket {
    int stream = 0;
    int64_t pts = 0;
    size_t order = 0;
    std::vector<uint8_t> data;
};
std::vector<ReadPacket> read_packets(const std::string& path);

/// The data chunks of an AVI file in the order they lie in the file (every "movi" list
/// of the RIFF "AVI " and "AVIX" parts), read without libavformat, which reorders the
/// packets of a file it takes for non-interleaved.
struct AviChunk {
    int stream = 0;
    std::string kind;  ///< "dc", "wb", "sb", ...
    std::vector<uint8_t> data;
};
std::vector<AviChunk> movi_chunks(const std::string& path);

/// The wLanguage field of each stream header ("strh") of an AVI file, in stream order.
std::vector<int> stream_languages(const std::string& path);

/// The header fields of an XSUB packet.
struct XsubHeader {
    std::string stamp;
    int width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
    std::array<Rgb, 4> palette{};
};
XsubHeader parse_header(const std::vector<uint8_t>& packet);

// ---- inputs for the converter ----

/// A picture as colour indices 0 to 3, top row first.
struct IndexImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;
};
IndexImage make_image(int width, int height, const std::function<int(int x, int y)>& index);

/// A 4-bit BMP as the renderer writes it, with four colours in its colour table.
std::vector<uint8_t> make_bmp(const IndexImage& image, const std::array<Rgb, 4>& colours);

/// One subtitle of a converter input.
struct TrackEntry {
    std::string start;  ///< HH:MM:SS.mmm
    std::string end;
    IndexImage image;
    int x = 0, y = 0;
};
/// Writes the timecode file and bitmaps of a track in `folder` and runs the converter
/// there; gives the path of the XSUB AVI it wrote.
std::string make_xsub_track(const std::string& folder, bool pal, const std::array<Rgb, 4>& colours,
                            const std::vector<TrackEntry>& entries);

// ---- VobSub inputs ----

/// One picture of a VobSub pair.
struct VobSubPicture {
    int64_t time_ms = 0;   ///< the idx timestamp
    int stop_delay = 0;    ///< the SPU's stop delay in 1024/90000 s units; 0: no stop command
    int x = 0, y = 0;
    IndexImage image;
    std::array<int, 4> colour{0, 1, 2, 3};  ///< palette entry of each of the four indices
    std::array<int, 4> alpha{0, 15, 15, 15};
};

/// Writes `base`.idx and `base`.sub: the index with its 16-colour palette and one
/// 2048-byte MPEG-2 pack run per picture holding its SPU packet.
void make_vobsub(const std::string& base, int width, int height,
                 const std::array<uint32_t, 16>& palette, const std::vector<VobSubPicture>& pictures);

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
void write_file(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);

}  // namespace muxer::testing

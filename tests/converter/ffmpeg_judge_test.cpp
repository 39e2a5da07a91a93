// FFmpeg, an outside decoder, judges what vantrel writes: the stream header, the time of
// every subtitle, and every pixel of every subtitle drawn on the stream's canvas.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "converter_fixtures.h"

namespace ferlin::converter {
namespace {

using testing::IndexImage;
using testing::Rgb;
using testing::shell_quote;

// One generated subtitle: its index bitmap, a six-entry colour table, the position written into
// its list line and its display times in milliseconds.
struct JudgedEntry {
    IndexImage image;
    std::vector<Rgb> colours;  // the bitmap's colour table
    // The canvas check expects the drawn position rounded down to even (e.x & ~1, and the same for
    // the top).
    int x = 0, y = 0;          // as written in the list line
    int start_ms = 0, end_ms = 0;
};

// Formats whole hours, minutes and seconds only; callers append the milliseconds after '.' or ':'.
// For 3723500 ms this gives "01:02:03".
std::string clock_text(int ms) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    return text;
}

// A track of bitmaps with random runs of all four colours, odd and even sizes, odd
// positions, and a few pixels of indices above 3.
std::vector<JudgedEntry> make_entries(int count, int frame_height, std::uint32_t seed) {
    // Seeded per case, so every run builds the same track.
    std::mt19937 random(seed);
    std::vector<JudgedEntry> entries;
    for (int i = 0; i < count; ++i) {
        JudgedEntry e;
        // Width is 2 to 600 and height 2 to 91, so odd and even sizes both occur and the widest
        // still fits in 720 pixels.
        const int width = 2 + int(random() % 599);
        const int height = 2 + int(random() % 90);
        int colour = 0, left = 0;
        // Every fifth entry (i = 4, 9, ...) draws indices 0 to 5 instead of 0 to 3.
        const bool high_indices = i % 5 == 4;
        e.image = testing::make_image(width, height, [&](int, int) {
            // left counts the pixels left in the current run; when it runs out, a new colour and a
            // length of 0 to 39 are drawn. The state lives outside the lambda, so runs carry
            // across row ends.
            if (left-- <= 0) {
                colour = int(random() % (high_indices ? 6 : 4));
                left = int(random() % 40);
            }
            return colour;
        });
        for (int c = 0; c < 4; ++c)
            e.colours.push_back({std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
        // expect_canvas reads index 4 as 2 and index 5 as 3. Index 5's colour differs from 3's
        // only in the low red bit, yet it must still be drawn in 3's colour.
        e.colours.push_back(e.colours[2]);  // index 4: the same as 2
        e.colours.push_back({std::uint8_t(e.colours[3].r ^ 1), e.colours[3].g, e.colours[3].b});  // 5: next to 3
        // x ranges over 0 to 720 − width and y over 0 to frame_height − height, so every bitmap
        // lies inside the frame.
        e.x = int(random() % std::uint32_t(720 - width + 1));
        e.y = int(random() % std::uint32_t(frame_height - height + 1));
        // Entry i starts at 1000 + 1500·i ms plus up to 399, and lasts 300 to 1099 ms. Entry 0
        // ends by 2498 at the latest, before entry 1 can start at 2500, so no two subtitles
        // overlap.
        e.start_ms = 1000 + 1500 * i + int(random() % 400);
        e.end_ms = e.start_ms + 300 + int(random() % 800);
        entries.push_back(std::move(e));
    }
    return entries;
}

// What FFmpeg reports about the written file: the stream header text, each frame's display times
// and the rendered canvases.
struct Judgement {
    std::string stream_info;
    std::vector<std::pair<int, int>> times;  // start, end display time of each frame
    std::vector<std::vector<std::uint8_t>> canvases;  // BGRA, only those not fully transparent
};

// Runs three commands: ffprobe for the stream header, ffprobe for per-frame times, and ffmpeg to
// render the subtitle stream into raw BGRA frames of 720 × canvas_height. Failures are recorded
// with EXPECT, so the caller's count checks still report.
Judgement judge(const std::string& file, int canvas_height, const testing::TempDir& dir) {
    Judgement j;
    const auto streams = testing::run_command(
        "ffprobe -v error -show_entries stream=codec_name,codec_tag_string,width,height,nb_frames "
        "-of default=nw=1 " + shell_quote(file));
    EXPECT_EQ(streams.status, 0);
    j.stream_info = streams.output;

    // The compact writer puts each frame on one line of '|'-separated fields. Each field with '='
    // is split at its first '=', and only lines that carry start_display_time add a time pair.
    const auto frames = testing::run_command("ffprobe -v error -show_frames -of compact " + shell_quote(file));
    EXPECT_EQ(frames.status, 0);
    std::istringstream lines(frames.output);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
            const auto eq = part.find('=');
            if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        if (fields.count("start_display_time"))
            j.times.emplace_back(std::stoi(fields["start_display_time"]), std::stoi(fields["end_display_time"]));
    }

    const std::string raw = dir.file("frames.raw");
    // The null filter on the first subtitle stream turns it into video frames, and passthrough
    // keeps their timestamps without duplicating or dropping frames. stderr is folded in so a
    // failure shows FFmpeg's message.
    const auto render = testing::run_command(
        "ffmpeg -v error -y -i " + shell_quote(file) +
        " -filter_complex '[0:s:0]null[v]' -map '[v]' -fps_mode passthrough -pix_fmt bgra -f rawvideo " +
        shell_quote(raw) + " 2>&1");
    EXPECT_EQ(render.status, 0) << render.output;
    const std::vector<std::uint8_t> bytes = testing::read_file(raw);
    // One BGRA canvas: 720 × 576 × 4 = 1658880 bytes for PAL.
    const std::size_t frame_size = std::size_t(720) * canvas_height * 4;
    // A remainder would mean the frames are not 720 × canvas_height.
    EXPECT_EQ(bytes.size() % frame_size, 0u);
    for (std::size_t o = 0; o + frame_size <= bytes.size(); o += frame_size) {
        bool visible = false;
        // Only the alpha byte, at offset 3 of each pixel, is read; the scan stops at the first
        // nonzero one.
        for (std::size_t i = o + 3; i < o + frame_size && !visible; i += 4) visible = bytes[i] != 0;
        if (visible) j.canvases.emplace_back(bytes.begin() + long(o), bytes.begin() + long(o + frame_size));
    }
    return j;
}

// Index 0 and everything outside the bitmap transparent; 1 to 3 opaque in their colour.
void expect_canvas(const std::vector<std::uint8_t>& canvas, int canvas_height, const JudgedEntry& e,
                   int left, int top, int srt2sup, int entry_number) {
    // Gives up after five wrong pixels so a misplaced bitmap does not flood the output.
    int wrong = 0;
    for (int cy = 0; cy < canvas_height && wrong < 5; ++cy) {
        for (int cx = 0; cx < 720 && wrong < 5; ++cx) {
            const std::uint8_t* p = &canvas[(std::size_t(cy) * 720 + cx) * 4];
            int index = 0;
            // Pixels outside the bitmap rectangle keep index 0 and so must be transparent.
            if (cx >= left && cx < left + e.image.width && cy >= top && cy < top + e.image.height)
                index = e.image.at(cx - left, cy - top);
            if (index == 4) index = 2;
            if (index == 5) index = 3;
            if (index == 0) {
                if (p[3] != 0) {
                    ADD_FAILURE() << "entry " << entry_number << ": pixel " << cx << "," << cy << " should be transparent";
                    ++wrong;
                }
                continue;
            }
            Rgb want = e.colours[std::size_t(index)];
            // With SRT2SUPn, index n − 1 is expected as the value-initialised Rgb: SRT2SUP3
            // affects index 2 and SRT2SUP2 affects index 1.
            if (srt2sup == index + 1) want = {};
            // In BGRA order, red is p[2] and blue is p[0].
            const Rgb got{p[2], p[1], p[0]};
            if (p[3] != 255 || !(got == want)) {
                ADD_FAILURE() << "entry " << entry_number << ": pixel " << cx << "," << cy << " index " << index
                              << " is " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " alpha "
                              << int(p[3]);
                ++wrong;
            }
        }
    }
}

// One instance: a display name, the standard written in the timecode header, its frame height,
// extra command-line modes and the entry count, which also seeds the track.
struct JudgeCase {
    const char* name;
    const char* standard;
    int frame_height;
    std::vector<std::string> modes;
    int entries;
};

// Lets gtest print the case name instead of the struct's bytes.
void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.name; }

class FfmpegJudge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(FfmpegJudge, DecodesEverySubtitleToItsPixelsPlaceAndTime) {
    const JudgeCase& c = GetParam();
    testing::TempDir dir;
    // The seed is 47 for Pal and 19 for both twelve-entry cases, which therefore share one track.
    const std::vector<JudgedEntry> entries = make_entries(c.entries, c.frame_height, 7u + std::uint32_t(c.entries));
    std::vector<std::string> list;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JudgedEntry& e = entries[i];
        char name[64];
        std::snprintf(name, sizeof name, "Converted%05zu.bmp", i + 1);
        testing::write_file(dir.file(name), testing::make_bmp(e.image, e.colours));
        char ms[16];
        std::snprintf(ms, sizeof ms, ".%03d", e.start_ms % 1000);
        char end_ms[16];
        std::snprintf(end_ms, sizeof end_ms, ":%03d", e.end_ms % 1000);
        list.push_back(testing::list_line(name, clock_text(e.start_ms) + ms, clock_text(e.end_ms) + end_ms,
                                          e.image.width, e.image.height, e.x, e.y));
    }
    testing::write_file(dir.file("t.sub"), testing::timecode_text(c.standard, list));

    // Runs inside the temp folder so t.sub, t.xsub and the bitmap names resolve there.
    std::string command = "cd " + shell_quote(dir.path().string()) + " && " + shell_quote(VANTREL_PATH) + " t.sub t.xsub";
    int srt2sup = 0;
    bool repos = false, pal1 = false;
    for (const std::string& mode : c.modes) {
        command += " " + mode;
        // Reads the digit after "SRT2SUP", so "SRT2SUP3" gives 3.
        if (mode.starts_with("SRT2SUP")) srt2sup = mode[7] - '0';
        repos = repos || mode == "REPOS";
        pal1 = pal1 || mode == "PALMODE1";
    }
    const auto run = testing::run_command(command);
    ASSERT_EQ(run.status, 0) << run.output;

    // PALMODE1 yields a 480-line canvas even for a 576-line track.
    const int canvas_height = pal1 ? 480 : c.frame_height;
    const Judgement j = judge(dir.file("t.xsub"), canvas_height, dir);
    // With nw=1, ffprobe's default writer prints one key=value line per requested entry, in the
    // order asked.
    EXPECT_EQ(j.stream_info, "codec_name=xsub\ncodec_tag_string=DXSB\nwidth=720\nheight=" +
                                 std::to_string(canvas_height) + "\nnb_frames=" + std::to_string(c.entries) + "\n");
    ASSERT_EQ(j.times.size(), entries.size());
    ASSERT_EQ(j.canvases.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JudgedEntry& e = entries[i];
        EXPECT_EQ(j.times[i], std::make_pair(e.start_ms, e.end_ms)) << "entry " << i + 1;
        int top = e.y;
        // REPOS sets each bitmap's bottom row to 535 on PAL and 449 otherwise; a 52-line bitmap on
        // PAL gets top 484.
        if (repos)
            top = (c.frame_height == 576 ? 536 : 450) - e.image.height;
        else if (pal1 && c.frame_height == 576 && top + e.image.height > 449)
            top = 450 - e.image.height;
        // Left and top are rounded down to even, so x 231 draws at 230.
        expect_canvas(j.canvases[i], canvas_height, e, e.x & ~1, top & ~1, srt2sup, int(i) + 1);
    }
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Tracks, FfmpegJudge,
    ::testing::Values(JudgeCase{"Pal", "PAL", 576, {}, 40},
                      JudgeCase{"NtscReposSrt2sup3", "NTSC", 480, {"REPOS", "SRT2SUP3"}, 12},
                      JudgeCase{"PalMode1Srt2sup2", "PAL", 576, {"SRT2SUP2", "PALMODE1"}, 12}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferlin::converter

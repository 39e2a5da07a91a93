// Whole runs of divxmux on inputs made here with ffmpeg, the converter and a VobSub
// writer, judged by ffprobe and ffmpeg.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "avi_output.h"
#include "mux_fixtures.h"

namespace muxer::testing {
namespace {

namespace fs = std::filesystem;

// Entries 1 and 2 give framed_box's border and inside, and entry 3 the second picture's fill. The
// pixel checks expect entry 0, the background, to stay transparent.
const std::array<Rgb, 4> kTrackColours = {Rgb{0, 0, 255}, Rgb{255, 255, 255}, Rgb{255, 0, 0},
                                          Rgb{255, 255, 0}};
// The 16 palette entries written into each VobSub index. The track 2 checks expect picture indices
// 1, 2 and 3 to show as kWhite, kRed and kGreen.
const std::array<uint32_t, 16> kVobPalette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,
                                              0x808080, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Reference colours for near(). kBlack is what the overlay checks expect wherever no subtitle is
// drawn.
const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kYellow{255, 255, 0};

// A framed box: a 4-pixel border of colour 1 around colour 2.
IndexImage framed_box(int width, int height)
{
    // For a 100 x 40 box, columns 0-3 and 96-99 and rows 0-3 and 36-39 are colour 1, and the rest
    // is colour 2.
    return make_image(width, height, [=](int x, int y) {
        return x < 4 || y < 4 || x >= width - 4 || y >= height - 4 ? 1 : 2;
    });
}

// One test input: its path, its frame size and how many audio streams it has, which line_for turns
// into -a #1 up to -a #audio.
struct Source {
    std::string path;
    int width, height;
    int audio;
};

// The inputs every test shares, made once.
class DivxmuxTest : public ::testing::Test {
protected:
    // Builds the shared inputs once per suite: PAL sources with no audio and with two audio
    // streams, an NTSC source with one, a two-picture XSUB track when the converter is present,
    // and the VobSub pair film.idx/film.sub. Without the converter xsub_ stays empty, but SetUp
    // skips every test in that case.
    static void SetUpTestSuite()
    {
        dir_ = new WorkDir("divxmux-inputs");
        pal0_ = {dir_->file("pal0.avi"), 720, 576, 0};
        pal2_ = {dir_->file("pal2.avi"), 720, 576, 2};
        ntsc1_ = {dir_->file("ntsc1.avi"), 720, 480, 1};
        make_source_avi(pal0_.path, "720x576", "25", 0, 4);
        make_source_avi(pal2_.path, "720x576", "25", 2, 4);
        make_source_avi(ntsc1_.path, "720x480", "30000/1001", 1, 4);
        if (!vantrel_path().empty()) {
            fs::create_directories(dir_->file("track1"));
            xsub_ = make_xsub_track(dir_->file("track1"), true, kTrackColours,
                                    {{"00:00:01.000", "00:00:02.000", framed_box(100, 40), 300, 400},
                                     {"00:00:02.500", "00:00:03.200", make_image(60, 20, [](int, int) { return 3; }), 100, 100}});
        }
        VobSubPicture first;
        first.time_ms = 1200;
        first.stop_delay = 141;  // 141 * 1024 / 90 ms = 1604 ms
        first.x = 200;
        first.y = 300;
        // An 80 x 30 picture: a 4-pixel border of index 1, an inside of index 2, and an 8 x 8
        // square of index 3 at columns 36-43, rows 11-18.
        first.image = make_image(80, 30, [](int x, int y) {
            if (x >= 36 && x < 44 && y >= 11 && y < 19)
                return 3;
            return x < 4 || y < 4 || x >= 76 || y >= 26 ? 1 : 2;
        });
        VobSubPicture second = first;
        second.time_ms = 3000;
        second.stop_delay = 0;  // shows until the end of the track's default time
        second.x = 10;
        second.y = 20;
        second.image = make_image(40, 10, [](int, int) { return 1; });
        make_vobsub(dir_->file("film"), 720, 576, kVobPalette, {first, second});
    }
    static void TearDownTestSuite()
    {
        // Frees the suite's work directory after the last test and resets the pointer to null.
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        // Every test depends on the inputs the converter makes, so without it each test stops
        // here, before making its own directory.
        if (vantrel_path().empty())
            GTEST_SKIP() << "the converter is not part of this build";
        // Each test gets its own directory named after it, so the listing() checks see only that
        // test's files.
        out_ = std::make_unique<WorkDir>(
            std::string("divxmux-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Builds the argument list a job would pass: audio #1 to #audio taken from the video file
    // itself, and each subtitle behind a description split into three words. For pal2_ with one
    // English track this gives -v p -a #1 p -a #2 p -s (Subtitle - en;02) t -o out.
    static std::vector<std::string> line_for(const Source& s, const std::string& output,
                                             const std::vector<std::pair<std::string, std::string>>& subs)
    {
        std::vector<std::string> args = {"-v", s.path};
        for (int a = 1; a <= s.audio; ++a)
            args.insert(args.end(), {"-a", "#" + std::to_string(a), s.path});
        for (const auto& [language, path] : subs)
            args.insert(args.end(), {"-s", "(Subtitle", "-", language + ";02)", path});
        args.insert(args.end(), {"-o", output});
        return args;
    }

    static WorkDir* dir_;
    static Source pal0_, pal2_, ntsc1_;
    static std::string xsub_;
    std::unique_ptr<WorkDir> out_;
};

// Suite-wide inputs, filled in by SetUpTestSuite before any test body runs.
WorkDir* DivxmuxTest::dir_ = nullptr;
Source DivxmuxTest::pal0_, DivxmuxTest::pal2_, DivxmuxTest::ntsc1_;
std::string DivxmuxTest::xsub_;

std::string probe_streams(const std::string& path)
{
    // With nk=0 the compact format prints one line per stream, stream|key=value|..., in stream
    // order. A tag:title field appears only where a stream has a title.
    return capture("ffprobe", {"-v", "error", "-show_entries",
                               "stream=codec_type,codec_name,codec_tag_string:stream_tags=title",
                               "-of", "compact=nk=0", path});
}

struct ShownSubtitle {
    int64_t start = -1, end = -1;
};
// Collects the display times of each picture in the given subtitle stream, counted among subtitle
// streams only, so s:0 is the first. Each [SUBTITLE] block opens an entry, whose start and end
// stay -1 unless ffprobe prints them. The offsets 19 and 17 are the lengths of the two key
// prefixes.
std::vector<ShownSubtitle> shown_subtitles(const std::string& path, int subtitle)
{
    std::istringstream lines(capture(
        "ffprobe", {"-v", "error", "-select_streams", "s:" + std::to_string(subtitle),
                    "-show_frames", path}));
    std::vector<ShownSubtitle> shown;
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "[SUBTITLE]")
            shown.emplace_back();
        else if (line.rfind("start_display_time=", 0) == 0)
            shown.back().start = std::stoll(line.substr(19));
        else if (line.rfind("end_display_time=", 0) == 0)
            shown.back().end = std::stoll(line.substr(17));
    }
    return shown;
}

TEST_F(DivxmuxTest, CopiesVideoAndAudioPacketForPacket)
{
    // Each source is muxed with the English XSUB track. The output is removed at the end of each
    // round, so every round begins in an empty directory.
    for (const Source* source : {&pal0_, &pal2_, &ntsc1_}) {
        SCOPED_TRACE(source->path);
        const std::string out = out_->file("ferlin.divx");
        const RunResult r = run_divxmux(line_for(*source, out, {{"en", xsub_}}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // rfind at position 0 tests that stdout begins with the 0% line.
        EXPECT_EQ(r.out.rfind("PROGRESS 0%\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("PROGRESS 100%\n"), std::string::npos);

        // One expected line per stream: the video, then one line per audio stream (mp3 for the
        // source's first, ac3 for its second), then the subtitle with its title.
        std::string expected = "stream|codec_name=mpeg4|codec_type=video|codec_tag_string=DX50\n";
        if (source->audio >= 1)
            expected += "stream|codec_name=mp3|codec_type=audio|codec_tag_string=U[0][0][0]\n";
        if (source->audio >= 2)
            expected += "stream|codec_name=ac3|codec_type=audio|codec_tag_string=[0] [0][0]\n";
        expected += "stream|codec_name=xsub|codec_type=subtitle|codec_tag_string=DXSB|tag:title=Subtitle - en\n";
        EXPECT_EQ(probe_streams(out), expected);

        // The packets of the video and, where there is audio, of all audio streams must hash the
        // same in source and output. before must not be empty, or the equality would prove
        // nothing.
        std::vector<std::string> maps = {"0:v"};
        if (source->audio > 0)
            maps.push_back("0:a");
        const std::string before = packet_md5s(source->path, maps);
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(packet_md5s(out, maps), before);
        // Only the output remains, so no temporary file is left beside it.
        EXPECT_EQ(out_->listing(), std::vector<std::string>{"ferlin.divx"});
        fs::remove(out);
    }
}

TEST_F(DivxmuxTest, KeepsAudioInTheOrderNamed)
{
    const std::string out = out_->file("swapped.avi");
    // Audio is named #2 first, so the output's first audio stream must be the source's second.
    const RunResult r = run_divxmux({"-v", pal2_.path, "-a", "#2", pal2_.path, "-a", "#1", pal2_.path,
                                     "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both listings are compared from their third character on, and the rest must match for the
    // output's first audio stream and the source's second.
    EXPECT_EQ(packet_md5s(out, {"0:a:0"}).substr(2), packet_md5s(pal2_.path, {"0:a:1"}).substr(2));
    EXPECT_EQ(probe_streams(out),
              "stream|codec_name=mpeg4|codec_type=video|codec_tag_string=DX50\n"
              "stream|codec_name=ac3|codec_type=audio|codec_tag_string=[0] [0][0]\n"
              "stream|codec_name=mp3|codec_type=audio|codec_tag_string=U[0][0][0]\n");
}

TEST_F(DivxmuxTest, SubtitlesShowAtTheirTimePlaceAndColours)
{
    const std::string out = out_->file("ferlin.divx");
    // Muxes both kinds of subtitle input: the XSUB track in English and the VobSub index in
    // French.
    const RunResult r = run_divxmux(line_for(pal2_, out, {{"en", xsub_}, {"fr", dir_->file("film.idx")}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(probe_streams(out).find("codec_tag_string=DXSB|tag:title=Subtitle - fr\n"), std::string::npos);
    // The stream headers carry the subtitle languages as Windows language ids.
    EXPECT_EQ(stream_languages(out), (std::vector<int>{0, 0, 0, 0x0409, 0x040C}));

    // Track 1 keeps the times given to make_xsub_track: 1.0-2.0 s and 2.5-3.2 s.
    const auto track1 = shown_subtitles(out, 0);
    ASSERT_EQ(track1.size(), 2u);
    EXPECT_EQ(track1[0].start, 1000);
    EXPECT_EQ(track1[0].end, 2000);
    EXPECT_EQ(track1[1].start, 2500);
    EXPECT_EQ(track1[1].end, 3200);
    const auto track2 = shown_subtitles(out, 1);
    ASSERT_EQ(track2.size(), 2u);
    // Track 2 follows the VobSub index: the first picture starts at 1200 ms and lasts its
    // stop_delay, and the second, which has none, starts at 3000 ms.
    EXPECT_EQ(track2[0].start, 1200);
    EXPECT_EQ(track2[0].end, 1200 + 1604);
    EXPECT_EQ(track2[1].start, 3000);
    EXPECT_EQ(track2[1].end, 8000) << "no stop time: five seconds";

    // Track 1: the framed box at (300, 400), white border, red inside; the blue
    // background is transparent.
    const auto frame = overlay_frame(out, 0, 1.5, 720, 576);
    // The box covers columns 300-399 and rows 400-439. So (350, 420) is inside, (302, 420) and
    // (397, 437) lie on the border, and (296, 420) and (350, 443) lie just outside.
    EXPECT_TRUE(near(pixel(frame, 720, 350, 420), kRed));
    EXPECT_TRUE(near(pixel(frame, 720, 302, 420), kWhite));
    EXPECT_TRUE(near(pixel(frame, 720, 397, 437), kWhite));
    EXPECT_TRUE(near(pixel(frame, 720, 296, 420), kBlack));
    EXPECT_TRUE(near(pixel(frame, 720, 350, 443), kBlack));
    // At 2.8 s the second picture, 60 x 20 at (100, 100), is shown and the first has ended.
    const auto later = overlay_frame(out, 0, 2.8, 720, 576);
    EXPECT_TRUE(near(pixel(later, 720, 130, 110), kYellow));
    EXPECT_TRUE(near(pixel(later, 720, 350, 420), kBlack)) << "the first subtitle has ended";

    // Track 2: the VobSub picture at (200, 300) in the index's colours.
    const auto vob = overlay_frame(out, 1, 2.0, 720, 576);
    // Relative to the picture's corner (200, 300): (2, 10) is border, (20, 10) is inside, (40, 15)
    // falls in the centre square, and (196, 310) lies left of the picture.
    EXPECT_TRUE(near(pixel(vob, 720, 202, 310), kWhite));
    EXPECT_TRUE(near(pixel(vob, 720, 220, 310), kRed));
    EXPECT_TRUE(near(pixel(vob, 720, 240, 315), kGreen));
    EXPECT_TRUE(near(pixel(vob, 720, 196, 310), kBlack));
}

TEST_F(DivxmuxTest, PlacesSubtitlesInTheInterleaveAtTheirStart)
{
    const std::string out = out_->file("ferlin.divx");
    ASSERT_EQ(run_divxmux(line_for(pal2_, out, {{"en", xsub_}, {"fr", dir_->file("film.idx")}})).status, 0);
    // Chunks come in file order, so counting video chunks shows where each subtitle chunk sits in
    // the interleave.
    const auto chunks = movi_chunks(out);
    // Streams: 0 video (one chunk per 1/25 s frame), 1 and 2 audio, 3 and 4 subtitles.
    const int64_t starts[] = {1000, 1200, 2500, 3000};
    size_t found = 0;
    int64_t video_frames = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].stream == 0)
            ++video_frames;
        if (chunks[i].stream < 3)
            continue;
        // Every chunk of streams 3 and 4 must be a subtitle chunk, and no more than four may
        // appear.
        ASSERT_EQ(chunks[i].kind, "sb");
        ASSERT_LT(found, 4u);
        // For 2500 ms, frames start at 0 to 2480 ms, so 62 + 1 = 63 video chunks must come first.
        // For 1000 ms exactly 25 do, and the 26th starts with the subtitle.
        const int64_t start = starts[found++];
        // The video frames before it all start earlier; the next one starts with it.
        EXPECT_EQ(video_frames, start / 40 + (start % 40 != 0)) << "subtitle at " << start;
        // The stamp reads [HH:MM:SS.mmm-...], so characters 7-8 are seconds and 10-12 are
        // milliseconds. Minutes are left out because every start here is below one minute; for
        // 2500 ms the texts 02 and 500 give 2500.
        const int64_t shown = std::stoll(parse_header(chunks[i].data).stamp.substr(7, 2)) * 1000 +
                              std::stoll(parse_header(chunks[i].data).stamp.substr(10, 3));
        EXPECT_EQ(shown, start) << "the chunk carries its own start time";
    }
    EXPECT_EQ(found, 4u);
}

TEST_F(DivxmuxTest, ClampsVobSubPicturesToTheFrameAndMakesTransparencyColourZero)
{
    VobSubPicture low;
    low.time_ms = 500;
    low.stop_delay = 90;  // 1024 ms
    low.x = 700;
    low.y = 455;          // 40 x 40 on a 720 x 576 index, below a 480-row frame
    // Red, a transparent gap, red again, then transparent to the right edge.
    low.image = make_image(40, 40, [](int x, int) { return x < 4 || (x >= 12 && x < 18) ? 2 : 1; });
    low.alpha = {0, 0, 15, 15};  // colour 1 is transparent as well
    VobSubPicture outside = low;
    outside.time_ms = 2000;
    outside.y = 500;
    // The VobSub index is 720 x 576 but the film is NTSC, 720 x 480. low reaches from row 455 to
    // 494, of which rows 455-479 are visible, while outside starts at row 500, wholly below the
    // frame.
    make_vobsub(out_->file("low"), 720, 576, kVobPalette, {low, outside});

    const std::string out = out_->file("ferlin.divx");
    const RunResult r = run_divxmux(line_for(ntsc1_, out, {{"de", out_->file("low.idx")}}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The picture below the frame is dropped with a warning, and the run still succeeds.
    EXPECT_NE(r.err.find("warning: 1 picture(s) of \"" + out_->file("low.idx") +
                         "\" lie wholly outside the 720x480 frame"),
              std::string::npos)
        << r.err;

    std::vector<AviChunk> subtitles;
    for (const AviChunk& c : movi_chunks(out))
        if (c.stream == 2)
            subtitles.push_back(c);
    // Only low survives, as the one chunk of stream 2.
    ASSERT_EQ(subtitles.size(), 1u);
    const XsubHeader h = parse_header(subtitles[0].data);
    // The stamp runs from 500 ms to 500 + 1024 = 1524 ms.
    EXPECT_EQ(h.stamp, "[00:00:00.500-00:00:01.524]");
    EXPECT_EQ(h.left, 700);
    EXPECT_EQ(h.top, 454) << "25 visible rows get a transparent row above them";
    // Of the 40 columns, 0-3 and 12-17 are red and the rest transparent, so the picture ends at
    // column 17. That gives width 18, a right edge of 700 + 17 = 717 and a bottom of 454 + 25 =
    // 479.
    EXPECT_EQ(h.width, 18) << "the decoder trims the transparent columns at the right";
    EXPECT_EQ(h.height, 26);
    EXPECT_EQ(h.right, 717);
    EXPECT_EQ(h.bottom, 479);

    // At 1.0 s, frame columns 701, 707 and 714 are picture columns 1, 7 and 14: red, the
    // transparent gap, then red again.
    const auto frame = overlay_frame(out, 0, 1.0, 720, 480);
    EXPECT_TRUE(near(pixel(frame, 720, 701, 470), kRed));
    EXPECT_TRUE(near(pixel(frame, 720, 707, 470), kBlack)) << "transparent colour 1";
    EXPECT_TRUE(near(pixel(frame, 720, 714, 470), kRed));
}

TEST_F(DivxmuxTest, PlacesSubtitlesOnThePalOrNtscFrameWhateverTheFilmSize)
{
    // Like the converter's tracks, subtitles sit on a 720 x 576 frame for a 25 fps film
    // and on 720 x 480 otherwise, also when the film itself is smaller.
    VobSubPicture low;
    low.time_ms = 200;
    low.stop_delay = 45;
    low.x = 100;
    low.y = 500;
    low.image = make_image(40, 20, [](int, int) { return 1; });
    // The picture spans rows 500-519, which lie inside a 576-row frame but below a 480-row one.
    make_vobsub(out_->file("low"), 720, 576, kVobPalette, {low});
    struct Case {
        const char* rate;
        int height;
        size_t pictures;
    };
    // At 25 fps the subtitle stream is 720 x 576 and keeps the picture. At 24000/1001 it is 720 x
    // 480, so the picture lies wholly outside and is dropped with a warning; stderr is therefore
    // empty only in the first case.
    for (const Case& c : {Case{"25", 576, 1}, Case{"24000/1001", 480, 0}}) {
        SCOPED_TRACE(c.rate);
        const std::string film = out_->file("small.avi");
        make_source_avi(film, "640x352", c.rate, 0, 1);
        const std::string out = out_->file("ferlin.divx");
        const RunResult r = run_divxmux({"-v", film, "-s", "(Subtitle - en;02)", out_->file("low.idx"), "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(capture("ffprobe", {"-v", "error", "-select_streams", "s", "-show_entries",
                                      "stream=width,height", "-of", "csv=p=0", out}),
                  "720," + std::to_string(c.height) + "\n");
        size_t pictures = 0;
        // Stream 1 is the subtitle stream, since the film here has no audio.
        for (const AviChunk& chunk : movi_chunks(out)) {
            if (chunk.stream == 1) {
                ++pictures;
                EXPECT_EQ(parse_header(chunk.data).top, 500);
            }
        }
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(r.err.empty(), c.pictures == 1) << r.err;
    }
}

TEST_F(DivxmuxTest, AcceptsTheWholeLineAsOneArgument)
{
    const std::string out = out_->file("ferlin.divx");
    // The whole job line as one argument. Its first word, a program path that names no file here,
    // does not stop the run, and the unquoted description is split and joined again as in the
    // parser tests.
    const std::string line = "/w/tmp99/1/divxmux -v \"" + pal2_.path + "\" -a #1 \"" + pal2_.path +
                             "\" -a #2 \"" + pal2_.path + "\" -s (Subtitle - en;02) \"" + xsub_ +
                             "\" -o \"" + out + "\"";
    const RunResult r = run_divxmux({line});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(probe_streams(out),
              "stream|codec_name=mpeg4|codec_type=video|codec_tag_string=DX50\n"
              "stream|codec_name=mp3|codec_type=audio|codec_tag_string=U[0][0][0]\n"
              "stream|codec_name=ac3|codec_type=audio|codec_tag_string=[0] [0][0]\n"
              "stream|codec_name=xsub|codec_type=subtitle|codec_tag_string=DXSB|tag:title=Subtitle - en\n");
}

TEST_F(DivxmuxTest, ReplacesAnEarlierOutputOnlyWhenDone)
{
    const std::string out = out_->file("ferlin.divx");
    // An existing output is replaced by the new file, and only that one file is left in the
    // directory afterwards.
    write_file(out, std::string("EARLIER"));
    const RunResult r = run_divxmux(line_for(pal0_, out, {}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_text(out), "EARLIER");
    EXPECT_EQ(out_->listing(), std::vector<std::string>{"ferlin.divx"});
}

TEST_F(DivxmuxTest, RefusesBadInputAndLeavesNoOutput)
{
    const std::string text = out_->file("notes.txt");
    write_file(text, std::string("just some words\n"));
    const std::string audio_only = out_->file("audio.avi");
    // An AVI with one audio stream and no video.
    capture("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame",
                       audio_only});
    // A VobSub pair whose .sub is then deleted, leaving an index without its pictures.
    make_vobsub(out_->file("lonely"), 720, 576, kVobPalette,
                {VobSubPicture{0, 0, 0, 0, make_image(4, 2, [](int, int) { return 1; })}});
    fs::remove(out_->file("lonely.sub"));
    // An index whose one picture lies at a file position past the end of its 2048-byte .sub.
    write_file(out_->file("broken.idx"), std::string("size: 720x576\npalette: 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
                                                     "timestamp: 00:00:01:000, filepos: 000100000\n"));
    write_file(out_->file("broken.sub"), std::vector<uint8_t>(2048, 0));
    // An AVI whose XSUB stream holds a packet without its timestamp text.
    const std::string garbled = out_->file("garbled.avi");
    {
        AviOutput writer;
        std::string error;
        SubtitlePacket packet;
        packet.data.assign(60, 'x');
        // Writes an AVI with one XSUB stream whose only packet is 60 bytes of 'x', without the
        // time text the muxer looks for.
        ASSERT_TRUE(writer.open(garbled, &error) && writer.add_xsub_stream("sub", "", 720, 576, &error) == 0 &&
                    writer.start(&error) && writer.write_subtitle(0, packet, &error) && writer.finish(&error))
            << error;
    }
    // A film whose stream #3 is a subtitle stream.
    const std::string with_subtitles = out_->file("subbed.avi");
    // Muxing pal2_ with one subtitle makes stream 0 the video, 1 and 2 audio, and 3 the subtitle.
    ASSERT_EQ(run_divxmux(line_for(pal2_, with_subtitles, {{"en", xsub_}})).status, 0);

    const std::string out = out_->file("ferlin.divx");
    const std::string v = pal2_.path;
    const std::string missing = out_->file("missing.avi");
    auto with_sub = [&](const std::string& path) {
        return std::vector<std::string>{"-v", v, "-s", "(Subtitle", "-", "en;02)", path, "-o", out};
    };

    // status is the expected exit code: 2 for a bad command line, 1 for a run that fails. message
    // is a part of stderr to find. output, when set, is the -o path of a case whose output lies
    // elsewhere, and those cases write no EARLIER file.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
        std::string output = "";
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, 2, "divxmux: no video: option -v is missing\nUsage: divxmux"},
        {"unknown option", {"-v", v, "-x", "-o", out}, 2, "divxmux: unexpected word \"-x\""},
        {"missing video", {"-v", missing, "-o", out}, 1,
         "divxmux: the video \"" + missing + "\" does not exist\n"},
        {"video is a text file", {"-v", text, "-o", out}, 1,
         "divxmux: cannot open the video \"" + text + "\": "},
        {"source without video", {"-v", audio_only, "-o", out}, 1,
         "divxmux: the video \"" + audio_only + "\" has no video stream\n"},
        {"audio stream the source lacks", {"-v", v, "-a", "#3", v, "-o", out}, 1,
         "divxmux: -a #3 \"" + v + "\": the video has no stream #3 (it has 3 streams, #0 to #2)\n"},
        {"-a names a subtitle stream", {"-v", with_subtitles, "-a", "#3", with_subtitles, "-o", out}, 1,
         "divxmux: -a #3 \"" + with_subtitles + "\": stream #3 of the video is not an audio stream\n"},
        {"audio from another file", {"-v", v, "-a", "#1", ntsc1_.path, "-o", out}, 1,
         "\": audio is taken from the video \"" + v + "\" only, not from another file\n"},
        {"missing subtitle", with_sub(missing), 1,
         "divxmux: the subtitle file \"" + missing + "\" does not exist\n"},
        {"subtitle neither XSUB nor VobSub", with_sub(text), 1,
         "divxmux: the subtitle file \"" + text +
             "\" is neither an AVI file with an XSUB stream nor a VobSub index (.idx)\n"},
        {"AVI without XSUB as subtitle", with_sub(ntsc1_.path), 1,
         "divxmux: \"" + ntsc1_.path + "\" is an AVI file without an XSUB subtitle stream\n"},
        {"XSUB packet without its time", with_sub(garbled), 1,
         "divxmux: \"" + garbled + "\": subtitle 1 is not an XSUB packet (no [HH:MM:SS.mmm-HH:MM:SS.mmm] time)\n"},
        {"VobSub without its .sub", with_sub(out_->file("lonely.idx")), 1,
         "divxmux: cannot read \"" + out_->file("lonely.sub") + "\", the pictures of \"" +
             out_->file("lonely.idx") + "\"\n"},
        {"VobSub pointing past its .sub", with_sub(out_->file("broken.idx")), 1,
         "divxmux: subtitle 1 of \"" + out_->file("broken.idx") +
             "\": filepos 0x100000 lies past the end of the file\n"},
        {"output folder missing", {"-v", v, "-o", out_->file("nowhere/ferlin.divx")}, 1,
         "divxmux: cannot write in the output folder \"" + out_->file("nowhere") + "\": ",
         out_->file("nowhere/ferlin.divx")},
        {"output is a folder", {"-v", v, "-o", out_->path().string()}, 1,
         "divxmux: the output \"" + out_->path().string() + "\" names a folder, not a file\n",
         out_->path().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.output.empty() ? out : c.output;
        // The default output holds earlier content, which a failing run must leave unchanged.
        if (c.output.empty())
            write_file(out, std::string("EARLIER"));
        const auto before = out_->listing();
        const RunResult r = run_divxmux(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("PROGRESS 100%"), std::string::npos);
        // Comparing the listings from before and after shows that no file, temporary or final,
        // appears and none is deleted.
        EXPECT_EQ(out_->listing(), before) << "no file appears, none goes";
        if (c.output.empty()) {
            EXPECT_EQ(read_text(out), "EARLIER");
        }
    }
}

TEST_F(DivxmuxTest, AnInterruptedRunLeavesNothingBehind)
{
    // A source big enough that the mux is still running when the test has read its
    // first progress lines.
    const std::string film = out_->file("noisy.avi");
    // A noisy 6-second video at the highest quality gives many large frames, so progress passes 5%
    // well before the end.
    capture("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                       "testsrc2=size=720x576:rate=25:duration=6,noise=alls=24:allf=t", "-c:v",
                       "mpeg4", "-vtag", "DX50", "-q:v", "1", film});
    const std::string out = out_->file("ferlin.divx");
    write_file(out, std::string("EARLIER"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    // The child sends its stdout into the pipe and runs divxmux. _exit(127) ends it if exec fails,
    // without running the test process's exit handlers.
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl(divxmux_path().c_str(), divxmux_path().c_str(), "-v", film.c_str(), "-o", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its copy of the write end, so fgets returns null once the child has
    // exited.
    close(fds[1]);
    FILE* progress = fdopen(fds[0], "r");
    char line[64];
    bool killed = false;
    while (std::fgets(line, sizeof line, progress) != nullptr) {
        // SIGTERM goes out at the first 5% line, while the mux is still writing.
        if (std::string(line) == "PROGRESS 5%\n") {
            kill(pid, SIGTERM);
            killed = true;
            break;
        }
    }
    std::fclose(progress);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(killed) << "no PROGRESS 5% line";
    // The process must have ended by the signal itself, not by a normal exit after catching it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // Only the earlier output, still unchanged, and the source remain, with no partial or
    // temporary file.
    EXPECT_EQ(out_->listing(), (std::vector<std::string>{"ferlin.divx", "noisy.avi"}));
    EXPECT_EQ(read_text(out), "EARLIER");
}

TEST_F(DivxmuxTest, RefusesToOverwriteItsOwnInput)
{
    // A copy in the test's own directory, so the listing check sees only this file.
    const std::string copy = out_->file("film.avi");
    fs::copy_file(pal0_.path, copy);
    const auto size = fs::file_size(copy);
    // The same path is given to -v and -o. It is refused with exit code 1, and the size check
    // shows the input untouched.
    const RunResult r = run_divxmux({"-v", copy, "-o", copy});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "divxmux: the output \"" + copy + "\" is one of the inputs\n");
    EXPECT_EQ(fs::file_size(copy), size);
    EXPECT_EQ(out_->listing(), std::vector<std::string>{"film.avi"});
}

}  // namespace
}  // namespace muxer::testing

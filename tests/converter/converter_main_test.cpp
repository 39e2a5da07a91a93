/*
 * Tests the converter's front end. parse_command_line turns arguments into paths and mode
 * keywords, and run_converter prints the settings, writes a CR LF log line by line, finds each
 * listed bitmap and writes an .xsub file. Track builds a temporary folder with bitmaps and a
 * timecode file and runs the converter in-process with its own log path. Checks read output bytes
 * at fixed offsets, compare printed messages verbatim and inspect what each failure leaves on
 * disk. A pinned run compares the size and FNV-1a fingerprint of a large output and its log, and
 * the last tests start the built program through /bin/sh.
 */
#include "converter_main.h"
#include "converter_log.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "converter_fixtures.h"

namespace ferlin::converter {
namespace {

using testing::list_line;
using testing::make_bmp;
using testing::make_image;
using testing::read_file;
using testing::split_lines;
using testing::timecode_text;

// --- command line -------------------------------------------------------------------

struct CommandLineCase {
    const char* name;
    // Appended after the fixed t.sub and t.xsub.
    std::vector<std::string> extra;  // arguments 3 to 6
    // Expected modes: pal defaults to 2, srt2sup and repos to 0.
    int pal, srt2sup, repos;
    std::string bitmap_path;
};

TEST(ParseCommandLine, KeywordsAndTheBitmapPath) {
    // Only exact upper-case keywords count; anything else, including SRT2SUP0, SRT2SUP5, lower
    // case or a trailing blank, is taken as the bitmap path. For modes and paths alike, a later
    // argument replaces an earlier one.
    const std::vector<CommandLineCase> cases = {
        {"two arguments: the defaults", {}, 2, 0, 0, ""},
        {"every keyword", {"PALMODE1", "SRT2SUP4", "REPOS", "/bmp/"}, 1, 4, 1, "/bmp/"},
        {"lower case is a path", {"palmode1"}, 2, 0, 0, "palmode1"},
        {"SRT2SUP2 first, folder later", {"SRT2SUP2", "/f/"}, 2, 2, 0, "/f/"},
        {"SRT2SUP2 last, folder first", {"/f/", "PALMODE2", "REPOS", "SRT2SUP2"}, 2, 2, 1, "/f/"},
        {"the later mode wins", {"PALMODE1", "PALMODE2"}, 2, 0, 0, ""},
        {"the later path wins", {"/a/", "/b/"}, 2, 0, 0, "/b/"},
        {"SRT2SUP0 and SRT2SUP5 are paths", {"SRT2SUP0", "SRT2SUP5"}, 2, 0, 0, "SRT2SUP5"},
        {"a keyword with a blank is a path", {"REPOS "}, 2, 0, 0, "REPOS "},
    };
    for (const CommandLineCase& c : cases) {
        std::vector<std::string> args = {"t.sub", "t.xsub"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        std::string error;
        const auto options = parse_command_line(args, error);
        ASSERT_TRUE(options) << c.name;
        EXPECT_EQ(options->timecode_path, "t.sub");
        EXPECT_EQ(options->output_path, "t.xsub");
        EXPECT_EQ(options->pal_mode, c.pal) << c.name;
        EXPECT_EQ(options->srt2sup_mode, c.srt2sup) << c.name;
        EXPECT_EQ(options->repos_mode, c.repos) << c.name;
        EXPECT_EQ(options->bitmap_path, c.bitmap_path) << c.name;
    }
}

// Printed after the count message and compared byte for byte, both in-process and from the built
// program.
const std::string kUsage =
    "vantrel 1 2 3 (4) (5) (6)\n"
    "1: Timecodefile (Philips SVCD-Designer .sub format\n"
    "2: Output subtitle file (.xsub format)\n"
    "3: (optional) Path to bitmap files\n"
    "4: (optional) PALMODE1/PALMODE2(default)\n"
    "5: (optional) SRT2SUP1/SRT2SUP2/SRT2SUP3/SRT2SUP4\n"
    "6: (optional) REPOS\n";

TEST(RunConverter, WrongArgumentCountsPrintTheUsageAndMakeNoLog) {
    testing::TempDir dir;
    const std::string log = dir.file("vantrex.log");
    struct Case {
        std::vector<std::string> args;
        std::string first;
    };
    // Zero or one argument is too few and seven too many; two to six are accepted.
    for (const Case& c : {Case{{}, "Not enough parameter\n"}, Case{{"a"}, "Not enough parameter\n"},
                          Case{{"1", "2", "3", "4", "5", "6", "7"}, "To many parameter\n"}}) {
        std::ostringstream out;
        EXPECT_EQ(run_converter(c.args, out, log), 1);
        EXPECT_EQ(out.str(), c.first + kUsage);
        // The count is checked before any log is created, so a usage error leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(log));
    }
}

// A track folder with bitmaps and a timecode file, run in-process.
struct Track {
    // Declared first, because members initialise in declaration order and the paths below are
    // built from it.
    testing::TempDir dir;
    std::string timecode = dir.file("t.sub");
    std::string output = dir.file("t.xsub");
    std::string log = dir.file("vantrex.log");

    // Indices step every third column and shift by one each row, using colours 0 to 3 only.
    void bitmap(const std::string& name, int w, int h) {
        testing::write_file(dir.file(name),
                            make_bmp(make_image(w, h, [](int x, int y) { return (x / 3 + y) % 4; }),
                                     testing::default_colours()));
    }
    // Prepends the timecode and output paths; the log path goes to run_converter separately, so a
    // test can move it.
    int run(std::vector<std::string> extra, std::string* printed = nullptr) {
        std::vector<std::string> args = {timecode, output};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out;
        const int status = run_converter(args, out, log);
        if (printed) *printed = out.str();
        return status;
    }
};

TEST(RunConverter, PrintsTheSettingsAndWritesTheLog) {
    Track t;
    t.bitmap("Converted00001.bmp", 262, 52);
    // The end time has a colon before its milliseconds, yet the packet shows it with a dot.
    testing::write_file(t.timecode, timecode_text("PAL", {list_line("Converted00001.bmp", "00:00:01.000",
                                                                    "00:00:03:500", 262, 52, 230, 514)}));
    std::string printed;
    ASSERT_EQ(t.run({}, &printed), 0) << printed;
    EXPECT_EQ(printed, "Timecode file: " + t.timecode + "\nSubtitle file: " + t.output +
                           "\nBitmap file path: \nPAL Mode: 2\nSRT2SUP Mode: 0\nREPOS Mode: 0\n");
    const std::string log = testing::read_text(t.log);
    EXPECT_EQ(log.substr(0, 16), "2\r\nPAL 576\r\n\r\ncr");
    EXPECT_EQ(log.substr(log.size() - 16), "---------\r\n576\r\n");
    // Not in the current folder, so found beside t.sub.
    EXPECT_EQ(split_lines(log)[8], std::to_string(t.dir.path().string().size()));
    EXPECT_EQ(split_lines(log)[9], t.dir.slash() + "Converted00001.bmp");

    const auto b = read_file(t.output);
    ASSERT_GT(b.size(), 2060u + 8 + 53);
    // These tests take the first packet to begin at byte 2068, opening with its 27-character time
    // span.
    EXPECT_EQ(testing::text_at(b, 2068, 27), "[00:00:01.000-00:00:03.500]");
}

// FNV-1a, 64 bits: a fingerprint of a whole file for the pinned-output test.
std::uint64_t fingerprint(const std::vector<std::uint8_t>& bytes) {
    // The standard FNV-1a 64-bit offset basis and prime: each byte is xored in, then the hash is
    // multiplied.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ULL;
    return hash;
}

// A fixed track of many kinds of picture: outlined text-like strokes on a transparent
// background, runs of every length class and beyond 255, odd widths and heights, and
// indices above 3. Its output is pinned: the converter must never change a byte of what it
// writes, however its insides are rearranged. The output is well over a megabyte, so the
// file is written in several pieces before the header is written again at its start.
TEST(RunConverter, AFixedTrackGivesTheSameBytesAsEver) {
    Track t;
    std::mt19937 random(5);
    constexpr int kPictures = 24;
    std::vector<testing::IndexImage> pictures;
    for (int p = 0; p < kPictures; ++p) {
        // Picture 0 is the full 720 wide and picture 1 only 2 rows high; the others are 2 to 720
        // wide and 2 to 80 high.
        const int width = p == 0 ? 720 : 2 + int(random() % 719);
        const int height = p == 1 ? 2 : 2 + int(random() % 79);
        // Every third picture has mean runs up to 400, which goes past 255; the others stay up to
        // 12.
        const int mean_run = 1 + int(random() % (p % 3 == 0 ? 400 : 12));
        const int top_index = p % 5 == 0 ? 16 : 4;  // some pictures hold indices above 3
        // Captured by reference, so run state carries from one call of the index function to the
        // next.
        int colour = 0, left = 0;
        pictures.push_back(make_image(width, height, [&](int x, int y) {
            if (y < 3 || x < 4) return 0;  // transparent margins, as rendered text has
            if (left-- <= 0) {
                // Alternates between 0 and a colour from 1 to top_index - 1, each held for its
                // first pixel plus 0 to 2 * mean_run - 1 more.
                colour = colour == 0 ? 1 + int(random() % unsigned(top_index - 1)) : 0;
                left = int(random() % unsigned(2 * mean_run));
            }
            return colour;
        }));
        testing::write_file(t.dir.file("p" + std::to_string(p) + ".bmp"),
                            make_bmp(pictures.back(), testing::default_colours()));
    }
    std::vector<std::string> list;
    // The 900 lines cycle through the 24 pictures. Minutes and seconds come from i; start
    // milliseconds are i * 7 mod 1000 and end milliseconds 500 more, mod 1000. For example, i =
    // 100 gives 00:01:40.700 and 00:01:40:200.
    for (int i = 0; i < 900; ++i) {
        const testing::IndexImage& picture = pictures[std::size_t(i % kPictures)];
        char start[16], end[16];
        std::snprintf(start, sizeof start, "00:%02d:%02d.%03d", i / 60 % 60, i % 60, i * 7 % 1000);
        std::snprintf(end, sizeof end, "00:%02d:%02d:%03d", i / 60 % 60, i % 60, (i * 7 + 500) % 1000);
        // Centred across 720 and shifted one column on odd i; bottom-aligned to 576, less 0 to 2
        // rows.
        list.push_back(list_line("p" + std::to_string(i % kPictures) + ".bmp", start, end, picture.width,
                                 picture.height, (720 - picture.width) / 2 + i % 2, 576 - picture.height - i % 3));
    }
    testing::write_file(t.timecode, timecode_text("PAL", list));
    ASSERT_EQ(t.run({t.dir.slash()}), 0);
    const std::vector<std::uint8_t> output = read_file(t.output);
    // Pinned values: a change to any written byte changes the size or the fingerprint.
    EXPECT_EQ(output.size(), 1367790u);
    EXPECT_EQ(fingerprint(output), 8124730649362255927u);
    std::string log = testing::read_text(t.log);
    // The temporary folder differs from run to run, so it becomes DIR/ before the log is measured.
    for (std::size_t at; (at = log.find(t.dir.slash())) != std::string::npos;) log.replace(at, t.dir.slash().size(), "DIR/");
    EXPECT_EQ(log.size(), 137522u);
    EXPECT_EQ(fingerprint(std::vector<std::uint8_t>(log.begin(), log.end())), 12830775257367942952u);
}

TEST(RunConverter, AnEmptyListGivesAnEmptyFile) {
    Track t;
    testing::write_file(t.timecode, timecode_text("NTSC", {}));
    ASSERT_EQ(t.run({"PALMODE1"}), 0);
    // With no subtitles the output is zero bytes long.
    EXPECT_EQ(std::filesystem::file_size(t.output), 0u);
    // The log still gets its opening lines and, last, the track height, which is 480 for NTSC.
    EXPECT_EQ(split_lines(testing::read_text(t.log)), (std::vector<std::string>{"1", "NTSC 480", "", "480"}));
}

TEST(RunConverter, PalMode1DeclaresFourHundredEightyRowsOnPal) {
    Track t;
    t.bitmap("a.bmp", 100, 52);
    testing::write_file(t.timecode, timecode_text("PAL", {list_line("a.bmp", "00:00:01.000", "00:00:02:000", 100, 52, 10, 514)}));
    ASSERT_EQ(t.run({"PALMODE1"}), 0);
    const auto b = read_file(t.output);
    EXPECT_EQ(testing::u16_at(b, 162), 480);      // strh frame bottom
    EXPECT_EQ(testing::u32_at(b, 180), 480u);     // strf height
    // A 100 by 52 picture at y = 514 is raised to 450 - 52 = 398, as in the placement cases.
    EXPECT_EQ(testing::u16_at(b, 2068 + 33), 398);  // packet top, moved up
    EXPECT_EQ(split_lines(testing::read_text(t.log)).back(), "480");
}

TEST(RunConverter, Srt2supAndBitmapPathReachThePacket) {
    Track t;
    std::filesystem::create_directory(t.dir.file("bmp"));
    testing::write_file(t.dir.file("bmp/a.bmp"),
                        make_bmp(make_image(4, 2, [](int, int) { return 1; }), testing::default_colours()));
    testing::write_file(t.timecode, timecode_text("PAL", {list_line("a.bmp", "00:00:01.000", "00:00:02:000", 4, 2, 10, 10)}));
    // The bitmap lies only in the bmp folder, so it must be found through the given path; SRT2SUP2
    // blackens palette entry 1.
    ASSERT_EQ(t.run({"SRT2SUP2", t.dir.file("bmp") + "/"}), 0);
    const auto b = read_file(t.output);
    const std::vector<std::uint8_t> palette(b.begin() + 2068 + 41, b.begin() + 2068 + 53);
    // Bytes 2068 + 41 to 2068 + 52 are red, green, blue for entries 0 to 3; entry 1 reads 0, 0, 0.
    EXPECT_EQ(palette, (std::vector<std::uint8_t>{0, 0, 255, 0, 0, 0, 250, 250, 250, 255, 255, 0}));
}

TEST(RunConverter, FailuresAndWhatTheyLeaveBehind) {
    struct Case {
        const char* name;
        std::function<void(Track&)> prepare;
        std::string printed_tail;  // what follows the six settings lines; %o is the output path
        bool output_kept;          // an older file at the output path stays as it was
    };
    const std::string good = list_line("a.bmp", "00:00:01.000", "00:00:02:000", 100, 52, 10, 400);
    // In the first three cases the older output must survive; the rest do not check it. %d is the
    // track folder.
    const std::vector<Case> cases = {
        {"timecode file missing", [](Track&) {}, "Timecode file not found\n", true},
        {"malformed list line",
         [&](Track& t) {
             t.bitmap("a.bmp", 100, 52);
             testing::write_file(t.timecode, timecode_text("PAL", {good, "a.bmp 00:00:01"}));
         },
         "Cannot parse, line 18: too short for a list line\n", true},
        {"bitmap not found",
         [&](Track& t) { testing::write_file(t.timecode, timecode_text("PAL", {good})); },
         "Cannot find bitmap files", true},
        {"bitmap is not 4-bit",
         [&](Track& t) {
             auto bytes = make_bmp(make_image(100, 52, [](int, int) { return 0; }), testing::default_colours());
             bytes[28] = 8;
             testing::write_file(t.dir.file("a.bmp"), bytes);
             testing::write_file(t.timecode, timecode_text("PAL", {good}));
         },
         "Cannot use bitmap %d/a.bmp: 8 bits per pixel, need 4.\n", false},
        {"bitmap empty",
         [&](Track& t) {
             testing::write_file(t.dir.file("a.bmp"), std::string());
             testing::write_file(t.timecode, timecode_text("PAL", {good}));
         },
         "Unable to open %d/a.bmp.\n", false},
        {"output is a bitmap of the track",
         [&](Track& t) {
             t.bitmap("a.bmp", 100, 52);
             testing::write_file(t.timecode, timecode_text("PAL", {good}));
             t.output = t.dir.file("a.bmp");
         },
         "Output file %o is the input file %d/a.bmp.\n", false},
        {"output is the timecode file",
         [&](Track& t) {
             t.bitmap("a.bmp", 100, 52);
             testing::write_file(t.timecode, timecode_text("PAL", {good}));
             t.output = t.timecode;
         },
         "Output file %o is the input file %o.\n", false},
        {"output folder missing",
         [&](Track& t) {
             t.bitmap("a.bmp", 100, 52);
             testing::write_file(t.timecode, timecode_text("PAL", {good}));
             t.output = t.dir.file("none/t.xsub");
         },
         "Failed to open file: %o\nUnable to open %o.\n", false},
    };
    for (const Case& c : cases) {
        Track t;
        // Written before prepare, so when prepare points the output at an input, "older" is in
        // t.xsub and the input stays untouched.
        testing::write_file(t.output, std::string("older"));
        c.prepare(t);
        std::string printed;
        EXPECT_EQ(t.run({}, &printed), 1) << c.name;
        std::string want = c.printed_tail;
        for (std::size_t p; (p = want.find("%o")) != std::string::npos;) want.replace(p, 2, t.output);
        for (std::size_t p; (p = want.find("%d")) != std::string::npos;) want.replace(p, 2, t.dir.path().string());
        // 14 is the length of "REPOS Mode: 0" with its line end, the last of the six settings
        // lines.
        const auto lines_end = printed.find("REPOS Mode: 0\n");
        ASSERT_NE(lines_end, std::string::npos) << c.name;
        EXPECT_EQ(printed.substr(lines_end + 14), want) << c.name;
        if (c.output_kept) {
            EXPECT_EQ(testing::read_text(t.output), "older") << c.name;
        }
        // An input used as output must still hold more than the five bytes of "older", which shows
        // it was not overwritten.
        if (t.output == t.timecode || t.output == t.dir.file("a.bmp")) {
            EXPECT_GT(std::filesystem::file_size(t.output), 5u) << c.name << ": the input was kept";
        }
    }
}

TEST(RunConverter, CannotCreateTheLog) {
    Track t;
    testing::write_file(t.timecode, timecode_text("PAL", {}));
    // The log goes into a folder that does not exist.
    t.log = t.dir.file("none/vantrex.log");
    std::string printed;
    EXPECT_EQ(t.run({}, &printed), 1);
    EXPECT_NE(printed.find("REPOS Mode: 0\nCannot create logfile\n"), std::string::npos);
    // When the log cannot be created, the run stops before any output file exists.
    EXPECT_FALSE(std::filesystem::exists(t.output));
}

TEST(FileLog, EveryLineIsOnDiskAsSoonAsItIsWritten) {
    testing::TempDir dir;
    const std::string path = dir.file("vantrex.log");
    testing::write_file(path, std::string("an earlier run's log"));
    FileLog log;
    // create empties an earlier file at once.
    ASSERT_TRUE(log.create(path));
    EXPECT_EQ(testing::read_text(path), "");
    log.line("4");
    // Each line gets CR LF and can be read from disk at once, with the log still open.
    EXPECT_EQ(testing::read_text(path), "4\r\n");
    log.line("PAL 576");
    log.line("");
    EXPECT_EQ(testing::read_text(path), "4\r\nPAL 576\r\n\r\n");
    // A path in a missing folder makes create fail.
    EXPECT_FALSE(log.create(dir.file("none/vantrex.log")));
}

// --- the program itself -------------------------------------------------------------

TEST(VantrelProgram, WritesItsLogInTheCurrentFolderAndExitsWithItsStatus) {
    Track t;
    t.bitmap("Converted00001.bmp", 30, 10);
    testing::write_file(t.timecode, timecode_text("PAL", {list_line("Converted00001.bmp", "00:00:01.000",
                                                                    "00:00:02:000", 30, 10, 0, 0)}));
    // Runs from the track folder, so the program's log lands there; the path is quoted for
    // /bin/sh.
    const std::string cd = "cd " + testing::shell_quote(t.dir.path().string()) + " && ";
    const std::string program = testing::shell_quote(VANTREL_PATH);
    const auto ok = testing::run_command(cd + program + " t.sub t.xsub");
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_TRUE(std::filesystem::exists(t.dir.file("vantrex.log")));
    EXPECT_GT(std::filesystem::file_size(t.dir.file("t.xsub")), 2060u);

    // Removed so the usage run can show that it creates no log.
    std::filesystem::remove(t.dir.file("vantrex.log"));
    const auto usage = testing::run_command(cd + program + " t.sub");
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.output, "Not enough parameter\n" + kUsage);
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("vantrex.log")));

    // A missing timecode file exits with 1 after printing its message.
    const auto failed = testing::run_command(cd + program + " missing.sub t.xsub");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.output.find("Timecode file not found\n"), std::string::npos);
}

TEST(VantrelProgram, LinksAgainstNeitherQtNorFfmpeg) {
    // ldd lists the shared libraries the program loads; none may come from Qt (libQt) or FFmpeg
    // (libav, libsw).
    const auto ldd = testing::run_command("ldd " + testing::shell_quote(VANTREL_PATH) + " 2>&1");
    ASSERT_EQ(ldd.status, 0) << ldd.output;
    EXPECT_EQ(ldd.output.find("libQt"), std::string::npos) << ldd.output;
    EXPECT_EQ(ldd.output.find("libav"), std::string::npos) << ldd.output;
    EXPECT_EQ(ldd.output.find("libsw"), std::string::npos) << ldd.output;
}

}  // namespace
}  // namespace ferlin::converter

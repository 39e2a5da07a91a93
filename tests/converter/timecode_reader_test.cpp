/*
 * Tests the timecode reader: parse_timecode_text on text built in memory, and read_timecode_file
 * on a real file. The read helper gives the parser an in-memory log and a probe callback. The
 * callback records each bitmap path tried and answers from a set, where "*" makes every path
 * exist. The tests pin the FRAMERATE and [LIST] header, the millisecond and frame forms of list
 * lines, the rectangle built from each line, the exact log lines per entry, the refusal messages
 * and the order of the bitmap search. Most tests are tables of cases run in a loop, with the case
 * name added to each failure.
 */
#include "timecode_reader.h"

#include <gtest/gtest.h>

#include <set>

#include "converter_fixtures.h"

namespace ferlin::converter {
namespace {

using testing::list_line;
using testing::timecode_text;

// Reads timecode text with a bitmap search that finds exactly the given paths.
struct Reading {
    // Empty when parsing fails; error then holds the message.
    std::optional<TimecodeTable> table;
    std::vector<std::string> log;
    std::string error;
    // Every path handed to the probe, in call order.
    std::vector<std::string> probed;
};

// With the defaults every bitmap is found, because the set holds "*", and the search runs beside
// the default timecode path.
Reading read(const std::string& text, ConverterOptions options = {},
             std::set<std::string> existing = {"*"}) {
    Reading r;
    MemoryLog log;
    // Gives the folder search a directory when a test sets none.
    if (options.timecode_path.empty()) options.timecode_path = "/work/track1/Converted.sub";
    r.table = parse_timecode_text(text, options, log,
                                  [&](const std::string& path) {
                                      r.probed.push_back(path);
                                      return existing.count("*") || existing.count(path);
                                  },
                                  r.error);
    r.log = log.lines;
    return r;
}

// Fields: bitmap name, start with '.' before its milliseconds, end with ':', then width, height, x
// and y.
const std::string kLine1 = "Converted00001.bmp 00:00:01.000 00:00:03:500 262 052 230 514";
const std::string kLine2 = "Converted00002.bmp 00:00:04.000 00:00:05:040 300 060 100 400";
const std::string kLine3 = "Converted00003.bmp 00:01:00.500 00:01:02:999 101 041 001 001";

TEST(ReadTimecodeFile, ReadsTheLayoutTheGenerationRunWrites) {
    const Reading r = read(timecode_text("PAL", {kLine1, kLine2, kLine3}));
    ASSERT_TRUE(r.table) << r.error;
    EXPECT_EQ(r.table->frame_height, 576);
    ASSERT_EQ(r.table->entries.size(), 3u);
    const TimecodeEntry& e = r.table->entries[0];
    EXPECT_EQ(e.start, "00:00:01.000");
    EXPECT_EQ(e.end, "00:00:03.500");
    EXPECT_EQ(e.bitmap_path, "Converted00001.bmp");
    // The rectangle is x, y, x + width − 1, y + height − 1: 230 + 262 − 1 = 491 and 514 + 52 − 1 =
    // 565.
    EXPECT_EQ((std::array{e.left, e.top, e.right, e.bottom}), (std::array{230, 514, 491, 565}));
    EXPECT_EQ(r.table->entries[2].start, "00:01:00.500");
    EXPECT_EQ(r.table->entries[2].end, "00:01:02.999");
    // kLine3's x and y of 001 become 0 and 0, because positions are rounded down to even.
    EXPECT_EQ((std::array{r.table->entries[2].left, r.table->entries[2].top}), (std::array{0, 0}));

    // The log starts with the list line count, the frame-rate line and an empty line. Each entry
    // then adds nine lines: a marker, the raw times, the raw x y width height, the final top
    // right-aligned in seven characters, the first path tried, the path chosen, the normalised
    // times, the rectangle and a separator.
    const std::vector<std::string> want_start = {"4", "PAL 576", "",
                                                 "critical......end",
                                                 "00:00:01:000 00:00:03:500",
                                                 "230 514 262 052",
                                                 "    514",
                                                 "Converted00001.bmp",
                                                 "Converted00001.bmp",
                                                 "00:00:01.000  00:00:03.500",
                                                 "230 514 491 565",
                                                 "---------"};
    ASSERT_GE(r.log.size(), want_start.size());
    EXPECT_EQ(std::vector<std::string>(r.log.begin(), r.log.begin() + long(want_start.size())), want_start);
    // Three header lines plus nine per entry.
    EXPECT_EQ(r.log.size(), 3u + 3 * 9);
}

// The count line is one more than the number of line ends after [LIST]. Two ended lines and an
// unended one give 3, and a bare [LIST] gives 1. An unended last line never becomes an entry, and
// a CR just before CR LF stays part of its line.
TEST(ReadTimecodeFile, CountsListLinesLikeTheOriginalReads) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t entries;
        const char* count_line;
    };
    const std::string head = timecode_text("NTSC", {});
    const std::string two = timecode_text("PAL", {kLine1, kLine2});
    const std::vector<Case> cases = {
        {"last list line without line end is no entry", two + kLine3, 2, "3"},
        {"LIST then its line end only", head, 0, "1"},
        {"LF line ends read like CR LF", "FRAMERATE PAL\n[LIST]\n" + kLine1 + "\n", 1, "2"},
        {"a CR alone is not a line end", "FRAMERATE\tPAL\r\n[LIST]\r\n" + kLine1 + "\r\r\n", 1, "2"},
    };
    for (const Case& c : cases) {
        const Reading r = read(c.text);
        ASSERT_TRUE(r.table) << c.name << ": " << r.error;
        EXPECT_EQ(r.table->entries.size(), c.entries) << c.name;
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(r.log[0], c.count_line) << c.name;
    }
}

// 6000 identical lines check that the table is not capped at 5000 entries.
TEST(ReadTimecodeFile, GrowsWithTheFileBeyondFiveThousandLines) {
    std::vector<std::string> list;
    for (int i = 0; i < 6000; ++i) list.push_back(kLine1);
    const Reading r = read(timecode_text("PAL", list));
    ASSERT_TRUE(r.table) << r.error;
    EXPECT_EQ(r.table->entries.size(), 6000u);
}

// The value must follow exactly one TAB or space and read exactly PAL or NTSC; otherwise the
// height stays as it was, 0 at first. The log line shows the value column, cut to four characters,
// then the height so far. For example, "SECA 480" keeps NTSC's height.
TEST(ReadTimecodeFile, FrameRateLines) {
    struct Case {
        const char* name;
        std::string header;
        int height;  // 0: refused with "Cannot parse, (PAL/NTSC)"
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"TAB before PAL", "FRAMERATE\tPAL\r\n", 576, {"PAL 576"}},
        {"one space before PAL", "FRAMERATE PAL\r\n", 576, {"PAL 576"}},
        {"NTSC", "FRAMERATE\tNTSC\r\n", 480, {"NTSC 480"}},
        {"two spaces before PAL", "FRAMERATE  PAL\r\n", 0, {" PAL 0"}},
        {"blank after PAL", "FRAMERATE\tPAL \r\n", 0, {"PAL  0"}},
        {"lower case", "FRAMERATE\tpal\r\n", 0, {"pal 0"}},
        {"the last recognised value counts", "FRAMERATE\tPAL\r\nFRAMERATE\tNTSC\r\n", 480,
         {"PAL 576", "NTSC 480"}},
        {"an unknown value changes nothing", "FRAMERATE\tNTSC\r\nFRAMERATE\tSECAM\r\n", 480,
         {"NTSC 480", "SECA 480"}},
        {"no FRAMERATE line", "TITLE\r\n", 0, {}},
    };
    for (const Case& c : cases) {
        // The expected count "2" comes from one list line with its line end.
        const Reading r = read(c.header + "[LIST]\r\n" + kLine2 + "\r\n");
        std::vector<std::string> want = {"2"};
        want.insert(want.end(), c.log.begin(), c.log.end());
        if (c.height) {
            ASSERT_TRUE(r.table) << c.name << ": " << r.error;
            EXPECT_EQ(r.table->frame_height, c.height) << c.name;
            // A header that is read successfully is followed by one empty log line.
            want.push_back("");
            EXPECT_EQ(std::vector<std::string>(r.log.begin(), r.log.begin() + long(want.size())), want) << c.name;
        } else {
            EXPECT_FALSE(r.table) << c.name;
            EXPECT_EQ(r.error, "Cannot parse, (PAL/NTSC)\n") << c.name;
            // A refused frame rate ends the log right after the frame-rate lines.
            EXPECT_EQ(r.log, want) << c.name;
        }
    }
}

// Three failures are checked. [LIST] with no line end after it finds no timecodes. "[LIST] " with
// a trailing space is not taken as the LIST line. Empty text fails the frame-rate check first.
TEST(ReadTimecodeFile, HeaderFailures) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"LIST as the very last bytes", "FRAMERATE\tPAL\r\n[LIST]", "No timecodes found\n"},
        {"no LIST line", "FRAMERATE\tPAL\r\n[LIST] \r\n", "Cannot parse, (LIST)\n"},
        {"nothing at all", "", "Cannot parse, (PAL/NTSC)\n"},
    };
    for (const Case& c : cases) {
        const Reading r = read(c.text);
        EXPECT_FALSE(r.table) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    // Without a LIST line the count is -1 and the frame rate is still logged.
    const Reading r = read("FRAMERATE\tPAL\r\n");
    EXPECT_EQ(r.log, (std::vector<std::string>{"-1", "PAL 576"}));
}

TEST(ReadTimecodeFile, ListLineFields) {
    struct Case {
        const char* name;
        std::string standard;
        std::vector<std::string> list;
        std::vector<std::pair<std::string, std::string>> times;
        std::array<int, 4> first_rect;  // left, top, right, bottom of the first entry
    };
    // PAL frames count 40 ms each, so frame 1 gives 040 and frame 24 gives 960; on NTSC frame 30
    // gives 990. The frame-form rectangle is 10, 400, 10 + 100 − 1 = 109 and 400 + 50 − 1 = 449.
    // In the atoi case, "  62", "52x" and "51 " read as 62, 52 and 51; 51 is rounded to 50, so the
    // bottom is 50 + 52 − 1 = 101.
    const std::vector<Case> cases = {
        {"millisecond form",
         "PAL",
         {"a.bmp 00:00:01.000 00:00:03:500 262 120 230 446"},
         {{"00:00:01.000", "00:00:03.500"}},
         {230, 446, 491, 565}},
        {"frame form on PAL",
         "PAL",
         {"a.bmp 00:00:01:01 00:00:02:24 100 050 010 400"},
         {{"00:00:01.040", "00:00:02.960"}},
         {10, 400, 109, 449}},
        {"frame form on NTSC",
         "NTSC",
         {"a.bmp 00:00:01:30 00:00:02:00 100 050 010 400"},
         {{"00:00:01.990", "00:00:02.000"}},
         {10, 400, 109, 449}},
        {"frame lines until the first millisecond line, then milliseconds",
         "PAL",
         {"a.bmp 00:00:01:01 00:00:02:02 100 050 010 400",
          "b.bmp 00:00:03.100 00:00:04:200 100 050 010 400",
          // No '.' at s + 9, but read in the millisecond form all the same.
          "c.bmp 00:00:05:300 00:00:06:400 100 050 010 400"},
         {{"00:00:01.040", "00:00:02.080"}, {"00:00:03.100", "00:00:04.200"}, {"00:00:05.300", "00:00:06.400"}},
         {10, 400, 109, 449}},
        {"numbers are read like atoi from their column",
         "PAL",
         {"a.bmp 00:00:01.000 00:00:03:500  62 52x 230 51 "},
         {{"00:00:01.000", "00:00:03.500"}},
         {230, 50, 291, 101}},
    };
    // Only the first entry's rectangle is compared.
    for (const Case& c : cases) {
        const Reading r = read(timecode_text(c.standard, c.list));
        ASSERT_TRUE(r.table) << c.name << ": " << r.error;
        ASSERT_EQ(r.table->entries.size(), c.times.size()) << c.name;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            EXPECT_EQ(r.table->entries[i].start, c.times[i].first) << c.name << " entry " << i;
            EXPECT_EQ(r.table->entries[i].end, c.times[i].second) << c.name << " entry " << i;
        }
        const TimecodeEntry& e = r.table->entries[0];
        EXPECT_EQ((std::array{e.left, e.top, e.right, e.bottom}), c.first_rect) << c.name;
    }
}

TEST(ReadTimecodeFile, LogsFrameFieldsAsTheyStand) {
    const Reading r = read(timecode_text("PAL", {"a.bmp 00:00:01:01 00:00:02:24 100 050 011 401"}));
    ASSERT_TRUE(r.table) << r.error;
    // Frame-form fields are logged unconverted; the later lines show the converted times and the
    // even-rounded position 10, 400.
    EXPECT_EQ(std::vector<std::string>(r.log.begin() + 3, r.log.end()),
              (std::vector<std::string>{"critical......end", "00:00:01:01 00:00:02:24", "011 401 100 050",
                                        "    400", "a.bmp", "a.bmp", "00:00:01.040  00:00:02.960",
                                        "10 400 109 449", "---------"}));
}

// Messages in parentheses name no line; all others give the line number, counted from 1 over the
// whole file.
TEST(ReadTimecodeFile, RefusesLinesOutsideTheFormatNamingTheLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const std::string head = timecode_text("PAL", {});  // [LIST] is line 16
    // kLine1 is 60 characters, so 39 spaces make 99; "TITLE " plus 93 characters also make 99. A y
    // of 525 with height 52 reaches past the 576 lines. End frame 25 on PAL and 1000 ms are both
    // out of range.
    const std::vector<Case> cases = {
        {"list line over 98 characters",
         head + kLine1 + "\r\n" + kLine1 + std::string(39, ' ') + "\r\n",
         "Cannot parse, line 18: longer than 98 characters\n"},
        {"header line over 98 characters", "TITLE " + std::string(93, 'x') + "\r\n" + head,
         "Cannot parse, line 1: longer than 98 characters\n"},
        {"empty line inside the list", head + kLine1 + "\r\n\r\n" + kLine2 + "\r\n",
         "Cannot parse, line 18: empty line inside the list\n"},
        {"trailing empty line", head + kLine1 + "\r\n\r\n", "Cannot parse, line 18: empty line inside the list\n"},
        {"no space after the first character", head + "Converted00001.bmp\r\n",
         "Cannot parse, line 17: no space after the bitmap file name\n"},
        {"only a space at the start", head + " 00:00:01.000\r\n",
         "Cannot parse, line 17: no space after the bitmap file name\n"},
        {"too short for any form", head + "a.bmp 00:00:01\r\n", "Cannot parse, line 17: too short for a list line\n"},
        {"millisecond line too short", head + "a.bmp 00:00:01.000 00:00:03:500 262 052 230 5\r\n",
         "Cannot parse, line 17: too short for a list line with milliseconds\n"},
        {"frame line too short", head + "a.bmp 00:00:01:01 00:00:02:24 100 050 010 4\r\n",
         "Cannot parse, line 17: too short for a list line with frames\n"},
        {"FRAMERATE shorter than ten characters", "FRAMERATE\r\nFRAMERATE\tPAL\r\n[LIST]\r\n",
         "Cannot parse, line 1: FRAMERATE without a value\n"},
        {"negative milliseconds", head + "a.bmp 00:00:01.-10 00:00:03:500 262 052 230 514\r\n",
         "Cannot parse, line 17: negative number\n"},
        {"negative frame", head + "a.bmp 00:00:01:-1 00:00:02:24 100 050 010 400\r\n",
         "Cannot parse, line 17: negative number\n"},
        {"negative width", head + "a.bmp 00:00:01.000 00:00:03:500 -62 052 230 514\r\n",
         "Cannot parse, line 17: negative number\n"},
        {"negative y", head + "a.bmp 00:00:01.000 00:00:03:500 262 052 230 -14\r\n",
         "Cannot parse, line 17: negative number\n"},
        {"rectangle off the frame", head + "a.bmp 00:00:01.000 00:00:03:500 262 052 230 525\r\n",
         "Cannot parse, (POSITION)\n"},
        {"end frame 25 on PAL", head + "a.bmp 00:00:01:01 00:00:02:25 100 050 010 400\r\n",
         "Cannot parse, (FRAMEMS)\n"},
        {"milliseconds above 999", head + "a.bmp 00:00:01.000 00:00:03:1000 262 052 230 514\r\n",
         "Cannot parse, (FRAMEMS)\n"},
    };
    for (const Case& c : cases) {
        const Reading r = read(c.text);
        EXPECT_FALSE(r.table) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

TEST(ReadTimecodeFile, FrameLimitsOfNtscAndModes) {
    // NTSC frames run up to 30, so frame 31 is refused.
    const std::string ntsc31 = timecode_text("NTSC", {"a.bmp 00:00:01:31 00:00:02:00 100 050 010 400"});
    EXPECT_EQ(read(ntsc31).error, "Cannot parse, (FRAMEMS)\n");

    ConverterOptions pal1;
    pal1.pal_mode = 1;
    // Under PALMODE1, kLine1 (y 514, height 52) is lifted to top 398, so its bottom row is 449;
    // log[6] is that entry's top line.
    const Reading moved = read(timecode_text("PAL", {kLine1}), pal1);
    ASSERT_TRUE(moved.table) << moved.error;
    EXPECT_EQ(moved.table->entries[0].top, 398);
    EXPECT_EQ(moved.table->entries[0].bottom, 449);
    EXPECT_EQ(moved.log[6], "    398");

    // A 450-line bitmap under PALMODE1 is refused, and the message points to the other mode.
    const Reading refused = read(timecode_text("PAL", {"a.bmp 00:00:01.000 00:00:03:500 262 450 230 100"}), pal1);
    EXPECT_EQ(refused.error, "Cannot change bitmap position, try PALMODE2\n");
    // Only the first log line of the failing entry is written.
    EXPECT_EQ(refused.log.back(), "critical......end");
}

// The bitmap folder is tried first, then the timecode file's folder. Between the two paths the log
// holds the index of the last '/' in the timecode path, which is 7 for "/work/t/Converted.sub".
TEST(ReadTimecodeFile, SearchesTheBitmapPathThenTheTimecodeFolder) {
    ConverterOptions options;
    options.bitmap_path = "/bmp/";
    options.timecode_path = "/work/t/Converted.sub";
    const std::string text = timecode_text("PAL", {kLine1});

    const Reading first = read(text, options, {"/bmp/Converted00001.bmp"});
    ASSERT_TRUE(first.table) << first.error;
    EXPECT_EQ(first.table->entries[0].bitmap_path, "/bmp/Converted00001.bmp");

    const Reading beside = read(text, options, {"/work/t/Converted00001.bmp"});
    ASSERT_TRUE(beside.table) << beside.error;
    EXPECT_EQ(beside.table->entries[0].bitmap_path, "/work/t/Converted00001.bmp");
    EXPECT_EQ(beside.probed, (std::vector<std::string>{"/bmp/Converted00001.bmp", "/work/t/Converted00001.bmp"}));
    EXPECT_EQ(std::vector<std::string>(beside.log.begin() + 7, beside.log.begin() + 10),
              (std::vector<std::string>{"/bmp/Converted00001.bmp", "7", "/work/t/Converted00001.bmp"}));

    // A bare timecode name has no '/', which is logged as -1, and the bitmap is then looked for
    // under its own name.
    options.timecode_path = "Converted.sub";
    const Reading bare = read(text, options, {"Converted00001.bmp"});
    ASSERT_TRUE(bare.table) << bare.error;
    EXPECT_EQ(bare.log[8], "-1");
    EXPECT_EQ(bare.table->entries[0].bitmap_path, "Converted00001.bmp");

    // When no candidate exists the read fails, with a message that has no trailing newline, and
    // the log ends at -1.
    const Reading missing = read(text, options, {});
    EXPECT_FALSE(missing.table);
    EXPECT_EQ(missing.error, "Cannot find bitmap files");
    EXPECT_EQ(missing.log.back(), "-1");
}

TEST(ReadTimecodeFile, ReadsARealFileAndFindsBitmapsBesideIt) {
    testing::TempDir dir;
    testing::write_file(dir.file("Converted00001.bmp"), std::string("x"));
    testing::write_file(dir.file("t.sub"), timecode_text("PAL", {kLine1}));
    ConverterOptions options;
    // bitmap_path names a folder that does not exist, so the bitmap must be found beside t.sub.
    options.bitmap_path = dir.file("nowhere") + "/";
    MemoryLog log;
    std::string error;
    const auto table = read_timecode_file(dir.file("t.sub"), options, log, error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->entries[0].bitmap_path, dir.file("Converted00001.bmp"));

    EXPECT_FALSE(read_timecode_file(dir.file("missing.sub"), options, log, error));
    EXPECT_EQ(error, "Timecode file not found\n");
    // A directory given as the timecode file fails the same way as a missing file.
    EXPECT_FALSE(read_timecode_file(dir.path().string(), options, log, error));
    EXPECT_EQ(error, "Timecode file not found\n");
}

}  // namespace
}  // namespace ferlin::converter

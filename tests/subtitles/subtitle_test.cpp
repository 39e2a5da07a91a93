/*
 * Tests how TSubtitle loads SRT and MicroDVD files into a 1-based list of entries, each with a
 * start frame, an end frame and up to three text lines. Each fixture test writes its file into its
 * own folder and calls LoadFromFile with a frame-rate string, a clear-first flag and a frame
 * offset. It then inspects the LoadResult, the entries and any messages sent to the RecordingSink.
 * Recognition depends on the extension and the shape of the content. SRT times are converted to
 * frames by the rate, MicroDVD frames are taken as written, and a bad number ends the load with an
 * error in the result rather than a sink message.
 */
#include "subtitles/subtitle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ferlin::subtitles::LoadResult;
using ferlin::subtitles::LoadStatus;
using ferlin::subtitles::MessageSink;
using ferlin::subtitles::StripTags;
using ferlin::subtitles::SubtitleLine;
using ferlin::subtitles::TSubtitle;

namespace {

// Keeps every message the loader shows, so a test can tell a message shown to the user
// (unsupported format) from an error returned in LoadResult.
struct RecordingSink : MessageSink {
  std::vector<std::string> messages;
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// Each test writes its fixtures into its own folder in the build tree.
class SubtitleReader : public ::testing::Test {
 protected:
  // The folder is named suite_test with '/' replaced, because parameterised suite names contain a
  // slash. Removing it first discards anything left by an earlier run.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::current_path() / "subtitle-fixtures" / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Loads with ClearFirst set, rate "25" and offset 0 unless told otherwise, so an SRT time of 1 s
  // becomes frame "25".
  LoadResult Load(const std::string& name, const std::string& content, const std::string& rate = "25",
                  double offset = 0) {
    return list_.LoadFromFile(Write(name, content), rate, true, offset, sink_);
  }

  fs::path dir_;
  TSubtitle list_;
  RecordingSink sink_;
};

SubtitleLine Entry(std::string start, std::string end, std::string l1, std::string l2 = "", std::string l3 = "") {
  return {std::move(start), std::move(end), std::move(l1), std::move(l2), std::move(l3)};
}

// GetLine is 1-based, so the loop runs from 1 to Count inclusive.
std::vector<SubtitleLine> All(const TSubtitle& list) {
  std::vector<SubtitleLine> out;
  for (int i = 1; i <= list.Count(); ++i) out.push_back(list.GetLine(i));
  return out;
}

// ---- Format recognition ----

struct RecognitionCase {
  const char* label;
  const char* name;
  const char* content;
  bool recognised;
};

// Cases print as their label, so test names carry no bytes of the case.
void PrintTo(const RecognitionCase& c, std::ostream* os) { *os << c.label; }

class Recognition : public SubtitleReader, public ::testing::WithParamInterface<RecognitionCase> {};

// The list starts with one entry so that clearing can be observed. A recognised file replaces it;
// an unrecognised file leaves it in place and shows the unsupported message.
TEST_P(Recognition, RecognisesOnlyTheDescribedFormats) {
  const RecognitionCase& c = GetParam();
  list_.AddLine("1", "2", "kept", "", "");
  const LoadResult result = Load(c.name, c.content);
  if (c.recognised) {
    EXPECT_EQ(result.Status, LoadStatus::Loaded) << result.Error;
    EXPECT_TRUE(sink_.messages.empty());
    ASSERT_GE(list_.Count(), 1);
    EXPECT_NE(list_.GetLine(1).Line1, "kept") << "ClearFirst empties the list of a recognised file";
  } else {
    EXPECT_EQ(result.Status, LoadStatus::Unsupported);
    EXPECT_EQ(sink_.messages, std::vector<std::string>{"Unsupported Subtitle Format !"});
    EXPECT_EQ(All(list_), std::vector<SubtitleLine>{Entry("1", "2", "kept")}) << "list unchanged";
  }
}

// These rows establish several rules. Extensions match in any case and a UTF-8 byte order mark is
// skipped. An SRT file must have a timing line with two-digit hours as its second line, and its
// first line is not examined. A .txt or .sub file must start with '{' after any mark. Other
// extensions are never recognised.
INSTANTIATE_TEST_SUITE_P(
    Files, Recognition,
    ::testing::Values(
        RecognitionCase{"Srt", "a.srt", "1\n00:00:01,000 --> 00:00:03,500\nHello\n", true},
        RecognitionCase{"SrtUpperCase", "A.SRT", "1\r\n00:00:01,000 --> 00:00:03,500\r\nHello\r\n", true},
        RecognitionCase{"SrtFirstLineNotExamined", "a.srt", "junk\n00:00:01,000 --> 00:00:03,500\nHi\n", true},
        RecognitionCase{"SrtWithByteOrderMark", "a.srt", "\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:03,500\nHi\n", true},
        RecognitionCase{"SrtLeadingBlankLine", "a.srt", "\n1\n00:00:01,000 --> 00:00:03,500\nHello\n", false},
        RecognitionCase{"SrtOneDigitHours", "a.srt", "1\n0:00:01,000 --> 0:00:03,500\nHello\n", false},
        RecognitionCase{"SrtHoldingMicroDvd", "a.srt", "{1}{2}Hello\n", false},
        RecognitionCase{"MicroDvdTxt", "a.txt", "{1}{2}Hello\n", true},
        RecognitionCase{"MicroDvdSubUpper", "B.SUB", "{1}{2}Hello\n", true},
        RecognitionCase{"MicroDvdWithByteOrderMark", "a.sub", "\xEF\xBB\xBF{1}{2}Hello\n", true},
        RecognitionCase{"TxtWithoutBrace", "a.txt", " {1}{2}Hello\n", false},
        RecognitionCase{"TxtHoldingSrt", "a.txt", "1\n00:00:01,000 --> 00:00:03,500\nHello\n", false},
        RecognitionCase{"OtherExtension", "a.idx", "{1}{2}Hello\n", false},
        RecognitionCase{"EmptySrt", "a.srt", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

// A missing file, or a folder with a subtitle name, is Unsupported and shows the message. An
// existing file that cannot be read is Failed, with an error naming the file and no message.
TEST_F(SubtitleReader, MissingFileIsUnsupported) {
  const LoadResult result = list_.LoadFromFile((dir_ / "none.srt").string(), "25", true, 0, sink_);
  EXPECT_EQ(result.Status, LoadStatus::Unsupported);
  EXPECT_EQ(sink_.messages, std::vector<std::string>{"Unsupported Subtitle Format !"});
}

TEST_F(SubtitleReader, FolderNamedLikeASubtitleIsUnsupported) {
  fs::create_directories(dir_ / "folder.srt");
  EXPECT_EQ(list_.LoadFromFile((dir_ / "folder.srt").string(), "25", true, 0, sink_).Status,
            LoadStatus::Unsupported);
}

TEST_F(SubtitleReader, UnreadableFileIsAReadError) {
  // Root ignores permission bits, so the read would succeed and the case could not be tested.
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string path = Write("locked.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
  fs::permissions(path, fs::perms::none);
  const LoadResult result = list_.LoadFromFile(path, "25", true, 0, sink_);
  fs::permissions(path, fs::perms::owner_all);
  EXPECT_EQ(result.Status, LoadStatus::Failed);
  EXPECT_NE(result.Error.find("locked.srt"), std::string::npos) << result.Error;
  EXPECT_TRUE(sink_.messages.empty());
}

// ---- SRT timing ----

struct RoundingCase {
  const char* time;
  const char* rate;
  const char* frames;
};

void PrintTo(const RoundingCase& c, std::ostream* os) { *os << c.time << " at " << c.rate; }

class SrtRounding : public SubtitleReader, public ::testing::WithParamInterface<RoundingCase> {};

// Start and end carry the same time, so both frames must equal the expected value. Frames are
// seconds times rate, rounded to nearest with ties to even: 01:02:03,456 is 3723.456 s, and
// 3723.456 × 25 = 93086.4, giving 93086.
TEST_P(SrtRounding, RoundsTheProductToNearestWithTiesToEven) {
  const RoundingCase& c = GetParam();
  const std::string timing = std::string(c.time) + " --> " + c.time;
  ASSERT_TRUE(Load("t.srt", "1\n" + timing + "\nText\n", c.rate).ok());
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.GetLine(1).StartFrame, c.frames);
  EXPECT_EQ(list_.GetLine(1).EndFrame, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Times, SrtRounding,
                         ::testing::Values(RoundingCase{"00:00:01,000", "25", "25"},
                                           RoundingCase{"00:00:00,500", "25", "12"},   // 12.5 -> even
                                           RoundingCase{"00:00:01,500", "25", "38"},   // 37.5 -> even
                                           RoundingCase{"00:00:01,060", "25", "27"},   // just above 26.5
                                           RoundingCase{"00:00:00,020", "25", "1"},    // the double 0.02 lies above it
                                           RoundingCase{"01:02:03,456", "25", "93086"},
                                           RoundingCase{"00:01:00,000", "23.976", "1439"},
                                           RoundingCase{"00:00:10,010", "29.97", "300"},
                                           RoundingCase{"99:59:59,999", "25", "9000000"}));

// Only the first twelve characters after the arrow are read as the end time, so the trailing text
// is ignored; 2 s at 25 gives frame 50.
TEST_F(SubtitleReader, EndTimeIsCutToTwelveCharacters) {
  ASSERT_TRUE(Load("t.srt", "1\n00:00:01,000 --> 00:00:02,000 X1:10 X2:20\nHi\n").ok());
  EXPECT_EQ(list_.GetLine(1).EndFrame, "50");
}

// The offset is added to both frames, which are then written in shortest form: 25 + 0.5 gives
// "25.5", and 25 − 10 gives "15" with no decimal point.
TEST_F(SubtitleReader, FrameOffsetIsAddedAndWrittenShortest) {
  const std::string file = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
  struct Case {
    double offset;
    const char* start;
    const char* end;
  } cases[] = {{0.5, "25.5", "50.5"}, {-10, "15", "40"}, {0.1, "25.1", "50.1"}, {1e-3, "25.001", "50.001"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Load("t.srt", file, "25", c.offset).ok());
    EXPECT_EQ(list_.GetLine(1).StartFrame, c.start) << c.offset;
    EXPECT_EQ(list_.GetLine(1).EndFrame, c.end) << c.offset;
  }
}

// ---- SRT text lines ----

TEST_F(SubtitleReader, SrtReadsOneToFourTextLines) {
  // A blank line ends each entry's text. The last entry, with no blank line after it, is ended by
  // the end of the file.
  const std::string file =
      "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n"
      "2\n00:00:03,000 --> 00:00:04,000\nTwo a\nTwo b\n\n"
      "3\n00:00:05,000 --> 00:00:06,000\nThree a\nThree b\nThree c\n\n"
      "4\n00:00:07,000 --> 00:00:08,000\nFour a\nFour b\nFour c\nFour d\n\n"
      "5\n00:00:09,000 --> 00:00:10,000\nLast\n";
  ASSERT_TRUE(Load("t.srt", file).ok());
  EXPECT_EQ(All(list_), (std::vector<SubtitleLine>{
                            Entry("25", "50", "One"),
                            Entry("75", "100", "Two a", "Two b"),
                            Entry("125", "150", "Three a", "Three b", "Three c"),
                            Entry("175", "200", "Four a", "Four b", "Four c"),  // the fourth is skipped
                            Entry("225", "250", "Last"),
                        }));
}

TEST_F(SubtitleReader, SrtWithoutBlankLinesLosesTheEntryAfterAOneLineEntry) {
  // The three lines after a timing line are always consumed: the next entry's number and
  // timing line become Line2 and Line3.
  const std::string file =
      "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n"
      "2\r\n00:00:03,000 --> 00:00:04,000\r\nLost\r\n"
      "3\r\n00:00:05,000 --> 00:00:06,000\r\nThird\r\n";
  ASSERT_TRUE(Load("t.srt", file).ok());
  EXPECT_EQ(All(list_), (std::vector<SubtitleLine>{
                            Entry("25", "50", "One", "2", "00:00:03,000 --> 00:00:04,000"),
                            Entry("125", "150", "Third"),
                        }));
}

// A blank line straight after the timing line leaves Line1 empty and ends the entry, so "Not text"
// becomes neither text nor a new entry.
TEST_F(SubtitleReader, SrtBlankTextGivesAnEmptyEntry) {
  ASSERT_TRUE(Load("t.srt", "1\n00:00:01,000 --> 00:00:02,000\n\nNot text\n\n").ok());
  EXPECT_EQ(All(list_), std::vector<SubtitleLine>{Entry("25", "50", "")});
}

// A timing line with no newline after it still yields an entry with empty text.
TEST_F(SubtitleReader, SrtTimingLineAtTheEndOfTheFile) {
  ASSERT_TRUE(Load("t.srt", "1\n00:00:01,000 --> 00:00:02,000").ok());
  EXPECT_EQ(All(list_), std::vector<SubtitleLine>{Entry("25", "50", "")});
}

// Text bytes outside ASCII are stored raw. Only the first tag of each kind is removed, and the
// whitespace inside a line is kept.
TEST_F(SubtitleReader, TextIsKeptByteForByteAndTagsStripped) {
  ASSERT_TRUE(Load("t.srt", "1\n00:00:01,000 --> 00:00:02,000\n<i>\xcf\xf0\xe8</i>\n<b>caf\xe9</b> \t!\n").ok());
  EXPECT_EQ(list_.GetLine(1).Line1, "\xcf\xf0\xe8");
  EXPECT_EQ(list_.GetLine(1).Line2, "caf\xe9 \t!");
}

// A lone '\r' ends a line just as '\n' does, so this reads as one entry with two text lines.
TEST_F(SubtitleReader, LoneCarriageReturnsEndLines) {
  ASSERT_TRUE(Load("t.srt", "1\r00:00:01,000 --> 00:00:02,000\rA\rB\r\r").ok());
  EXPECT_EQ(All(list_), std::vector<SubtitleLine>{Entry("25", "50", "A", "B")});
}

// With ClearFirst false, the loaded entries are placed after the existing ones.
TEST_F(SubtitleReader, LoadWithoutClearFirstAppends) {
  list_.AddLine("1", "2", "old", "", "");
  ASSERT_TRUE(list_.LoadFromFile(Write("t.txt", "{5}{6}new\n"), "25", false, 0, sink_).ok());
  EXPECT_EQ(All(list_), (std::vector<SubtitleLine>{Entry("1", "2", "old"), Entry("5", "6", "new")}));
}

// ---- MicroDVD ----

TEST_F(SubtitleReader, MicroDvdSplitsFramesAndLines) {
  // Each line has the form "{start}{end}text", and '|' splits the text. The third line keeps any
  // further '|', an empty segment gives an empty line, and brace codes such as "{y:i}" stay in the
  // text. The first line is read as an ordinary entry even though its text looks like a rate. The
  // 0.5 offset is added to every frame.
  const std::string file =
      "{1}{1}23.976\n"
      "{100}{200}Hello|World\n"
      "{300}{400}A|B|C|D\n"
      "{500}{600}{y:i}Styled||Third\n"
      "{700}{800}\n"
      "{900}{1000}<i>Tagged</i> <i>twice</i>\n";
  ASSERT_TRUE(Load("t.txt", file, "25", 0.5).ok());
  EXPECT_EQ(All(list_), (std::vector<SubtitleLine>{
                            Entry("1.5", "1.5", "23.976"),
                            Entry("100.5", "200.5", "Hello", "World"),
                            Entry("300.5", "400.5", "A", "B", "C|D"),
                            Entry("500.5", "600.5", "{y:i}Styled", "", "Third"),
                            Entry("700.5", "800.5", ""),
                            Entry("900.5", "1000.5", "Tagged <i>twice</i>"),
                        }));
}

// Empty and whitespace-only lines between MicroDVD entries are skipped without ending the load.
TEST_F(SubtitleReader, MicroDvdBlankLinesAreSkippedNotFatal) {
  ASSERT_TRUE(Load("t.sub", "{1}{2}One\r\n\r\n  \r\n{3}{4}Two\r\n\r\n").ok());
  EXPECT_EQ(All(list_), (std::vector<SubtitleLine>{Entry("1", "2", "One"), Entry("3", "4", "Two")}));
}

// ---- Tags ----

TEST(StripTags, RemovesOnlyTheFirstOfEachTag) {
  // Each of <i>, </i>, <b>, </b>, <u> and </u> is removed once, in either letter case and wherever
  // it stands. A second occurrence, <font> tags and brace codes are kept.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<i>one</i> <i>two</i>", "one <i>two</i>"},
      {"<b><i><u>x</u></i></b>", "x"},
      {"<B>X</B><U>y</U><I>z</I>", "Xyz"},
      {"<font color=red>x</font> {\\an8}", "<font color=red>x</font> {\\an8}"},
      {"<I>mixed</i>", "mixed"},
      {"a</i>b<i>c", "abc"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StripTags(c.in), c.out) << c.in;
}

// ---- Bad numbers ----

struct BadNumberCase {
  const char* label;
  const char* name;
  const char* content;
  const char* rate;
  const char* error;
  int entriesKept;
};

void PrintTo(const BadNumberCase& c, std::ostream* os) { *os << c.label; }

class BadNumbers : public SubtitleReader, public ::testing::WithParamInterface<BadNumberCase> {};

// A number that fails to parse ends the load as Failed, with an error quoting the text. Entries
// read before it stay in the list, and nothing goes to the sink.
TEST_P(BadNumbers, StopTheLoadWithTheConversionMessage) {
  const BadNumberCase& c = GetParam();
  const LoadResult result = Load(c.name, c.content, c.rate);
  EXPECT_EQ(result.Status, LoadStatus::Failed);
  EXPECT_EQ(result.Error, c.error);
  EXPECT_EQ(list_.Count(), c.entriesKept);
  EXPECT_TRUE(sink_.messages.empty());
}

// The rows show which text gets quoted. For SRT it is the field between separators. For MicroDVD
// the start is the text between '{' and "}{", so a line with only one pair quotes "3}". A frame
// too large for an integer also fails. The rate needs '.' as its decimal point, and empty text is
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Files, BadNumbers,
    ::testing::Values(
        BadNumberCase{"SrtSeconds", "a.srt",
                      "1\n00:00:01,000 --> 00:00:02,000\nOk\n\n2\n00:00:x1,000 --> 00:00:02,000\nBad\n", "25",
                      "'x1' is not a valid integer value", 1},
        BadNumberCase{"SrtEndMilliseconds", "a.srt", "1\n00:00:01,000 --> 00:00:02,0a0\nBad\n", "25",
                      "'0a0' is not a valid integer value", 0},
        BadNumberCase{"FrameRate", "a.srt", "1\n00:00:01,000 --> 00:00:02,000\nBad\n", "25,0",
                      "'25,0' is not a valid floating point value", 0},
        BadNumberCase{"EmptyFrameRate", "a.srt", "1\n00:00:01,000 --> 00:00:02,000\nBad\n", "",
                      "'' is not a valid floating point value", 0},
        BadNumberCase{"MicroDvdStart", "a.txt", "{1}{2}Ok\n{1O}{20}Bad\n{3}{4}Never\n", "25",
                      "'1O' is not a valid integer value", 1},
        BadNumberCase{"MicroDvdNoEnd", "a.txt", "{1}{2}Ok\n{3}\n", "25", "'3}' is not a valid integer value", 1},
        BadNumberCase{"MicroDvdHugeFrame", "a.txt", "{99999999999}{2}Bad\n", "25",
                      "'99999999999' is not a valid integer value", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SubtitleReader, FrameRateIsReadOnlyWhenATimeNeedsIt) {
  // A MicroDVD file carries frames, not times: the frame rate plays no part.
  EXPECT_TRUE(Load("a.txt", "{1}{2}x\n", "not a number").ok());
}

// ---- The list ----

TEST(TSubtitleList, GetLineIsOneBasedAndChecked) {
  // GetLine accepts indexes 1 to Count and throws std::out_of_range outside them; Clear brings
  // Count back to 0.
  TSubtitle list;
  list.AddLine("1", "2", "a", "", "");
  list.AddLine("3", "4", "b", "c", "");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetLine(2), Entry("3", "4", "b", "c"));
  EXPECT_THROW(list.GetLine(0), std::out_of_range);
  EXPECT_THROW(list.GetLine(3), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace

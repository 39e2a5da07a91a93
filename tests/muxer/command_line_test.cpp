/*
 * Tests the two steps that turn a muxer job line into a MuxCommand. split_command_line breaks the
 * text into words at blanks and quotes, and parse_mux_command reads those words as -v, -a, -s and
 * -o options. The parser tests use the words the splitter yields for a real job line, where the
 * unquoted subtitle description arrives as three words that the parser must join again. A failed
 * parse returns false with one error message, which these tests match word for word.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace muxer {
namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, SplitsAtBlanksOutsideQuotes)
{
    struct Case {
        std::string line;
        Words words;
    };
    // Quotes join blanks into a word and may start or stop inside one ("x\"y z\"w" gives xy zw). A
    // pair of quotes alone still makes an empty word, and a doubled quote inside quotes is one
    // literal quote. Backslashes stay literal unless a quote follows: two then become one and the
    // quote still acts, while a single one makes the quote literal. An open quote runs to the end
    // of the line.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  -v   \"D:\\v\\my film.avi\"  ", {"-v", "D:\\v\\my film.avi"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
        {"\"a \"\"quoted\"\" word\"", {"a \"quoted\" word"}},
        {"a\\\\b c\\", {"a\\\\b", "c\\"}},
        {"\"dir\\\\\" next", {"dir\\", "next"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_command_line(c.line), c.words) << c.line;
}

// The unquoted description (Subtitle - en;02) falls apart into three words here, so the parser,
// not the splitter, has to rebuild it.
TEST(SplitCommandLine, SplitsTheJobsMuxerLine)
{
    const std::string line =
        "C:\\tmp99\\1\\divxmux.exe -v \"D:\\v\\film.avi\" -a #1 \"D:\\v\\film.avi\" -a #2 "
        "\"D:\\v\\film.avi\" -s (Subtitle - en;02) \"C:\\tmp99\\1\\t.xsub\" -s (Subtitle - "
        "fr;02) \"D:\\v\\film.idx\" -o \"D:\\v\\ferlin.divx\"";
    const Words expected = {"C:\\tmp99\\1\\divxmux.exe", "-v", "D:\\v\\film.avi", "-a", "#1",
                            "D:\\v\\film.avi", "-a", "#2", "D:\\v\\film.avi", "-s", "(Subtitle",
                            "-", "en;02)", "C:\\tmp99\\1\\t.xsub", "-s", "(Subtitle", "-",
                            "fr;02)", "D:\\v\\film.idx", "-o", "D:\\v\\ferlin.divx"};
    EXPECT_EQ(split_command_line(line), expected);
}

// The description comes both split into three words and already whole, and both give the same
// fields. The brackets are dropped to make description, the title is description without its last
// ;-part, and the language is the title's text after "Subtitle - ".
TEST(ParseMuxCommand, ReadsEveryOptionInOrder)
{
    const Words words = {"-v", "/v/film.avi", "-a", "#1", "/v/film.avi", "-a", "#2",
                         "/v/film.avi", "-s", "(Subtitle", "-", "en;02)", "/w/1/t.xsub",
                         "-s", "(Subtitle - fr;02)", "/v/film.idx", "-o", "/v/ferlin.divx"};
    MuxCommand c;
    std::string error;
    ASSERT_TRUE(parse_mux_command(words, &c, &error)) << error;
    EXPECT_EQ(c.video, "/v/film.avi");
    ASSERT_EQ(c.audio.size(), 2u);
    EXPECT_EQ(c.audio[0].stream_number, 1);
    EXPECT_EQ(c.audio[1].stream_number, 2);
    EXPECT_EQ(c.audio[1].path, "/v/film.avi");
    ASSERT_EQ(c.subtitles.size(), 2u);
    EXPECT_EQ(c.subtitles[0].description, "Subtitle - en;02");
    EXPECT_EQ(c.subtitles[0].title, "Subtitle - en");
    EXPECT_EQ(c.subtitles[0].language, "en");
    EXPECT_EQ(c.subtitles[0].path, "/w/1/t.xsub");
    EXPECT_EQ(c.subtitles[1].title, "Subtitle - fr");
    EXPECT_EQ(c.subtitles[1].path, "/v/film.idx");
    EXPECT_EQ(c.output, "/v/ferlin.divx");
}

TEST(ParseMuxCommand, KeepsShortAndUnusualDescriptions)
{
    struct Case {
        Words description;
        std::string title, language;
    };
    // The language is not checked against known codes: fj passes here though windows_language_id
    // maps it to 0. A title with several semicolons loses only the part after the last one.
    const Case cases[] = {
        {{"(Subtitle", "-", ";02)"}, "Subtitle - ", ""},
        {{"(Subtitle", "-", "e;02)"}, "Subtitle - e", "e"},
        {{"(Subtitle", "-", "fj;02)"}, "Subtitle - fj", "fj"},
        {{"(Commentary)"}, "Commentary", ""},
        {{"(Subtitle", "-", "a;b;02)"}, "Subtitle - a;b", "a;b"},
    };
    for (const Case& k : cases) {
        Words words = {"-v", "in.avi", "-s"};
        words.insert(words.end(), k.description.begin(), k.description.end());
        words.insert(words.end(), {"t.xsub", "-o", "out.avi"});
        MuxCommand c;
        std::string error;
        ASSERT_TRUE(parse_mux_command(words, &c, &error)) << error;
        ASSERT_EQ(c.subtitles.size(), 1u);
        EXPECT_EQ(c.subtitles[0].title, k.title);
        EXPECT_EQ(c.subtitles[0].language, k.language);
        EXPECT_EQ(c.subtitles[0].path, "t.xsub");
    }
}

TEST(ParseMuxCommand, RejectsWhatIsNotAMuxerLine)
{
    struct Case {
        Words words;
        std::string error;
    };
    // Missing -v is reported before missing -o, and an empty file name counts as missing. A stream
    // number must be # followed by a number from 1 up, with nothing after it. When -a gets no file
    // name, -o is taken as that name, so the real output name becomes the unexpected word. A
    // description without its closing bracket before the file name is refused.
    const Case cases[] = {
        {{}, "no video: option -v is missing"},
        {{"-v", "a.avi"}, "no output: option -o is missing"},
        {{"-o", "b.avi"}, "no video: option -v is missing"},
        {{"-v"}, "option -v needs a file name"},
        {{"-v", "", "-o", "b.avi"}, "option -v needs a file name"},
        {{"-v", "a.avi", "-v", "a.avi", "-o", "b.avi"}, "option -v given twice"},
        {{"-v", "a.avi", "-o", "b.avi", "-o", "c.avi"}, "option -o given twice"},
        {{"-v", "a.avi", "-o"}, "option -o needs a file name"},
        {{"-v", "a.avi", "-x", "-o", "b.avi"}, "unexpected word \"-x\""},
        {{"a.avi"}, "unexpected word \"a.avi\""},
        {{"-v", "a.avi", "-a", "1", "a.avi", "-o", "b.avi"},
         "option -a needs a stream number #1, #2, ... before its file name"},
        {{"-v", "a.avi", "-a", "#0", "a.avi", "-o", "b.avi"},
         "option -a needs a stream number #1, #2, ... before its file name"},
        {{"-v", "a.avi", "-a", "#1x", "a.avi", "-o", "b.avi"},
         "option -a needs a stream number #1, #2, ... before its file name"},
        {{"-v", "a.avi", "-a", "#1", "-o", "b.avi"}, "unexpected word \"b.avi\""},
        {{"-v", "a.avi", "-s", "t.xsub", "-o", "b.avi"},
         "option -s needs a description in brackets, such as (Subtitle - en;02), before its "
         "file name"},
        {{"-v", "a.avi", "-s", "(Subtitle", "-", "en;02", "t.xsub", "-o", "b.avi"},
         "option -s needs a description in brackets, such as (Subtitle - en;02), before its "
         "file name"},
        {{"-v", "a.avi", "-s", "(Subtitle", "-", "en;02)"}, "option -s needs a file name"},
    };
    for (const Case& c : cases) {
        MuxCommand command;
        std::string error;
        EXPECT_FALSE(parse_mux_command(c.words, &command, &error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace muxer

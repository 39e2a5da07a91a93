/*
 * Turns the text of a timecode file into a TimecodeTable in three passes over its lines. A count
 * pass counts the lines after "[LIST]", a header pass takes the frame height from FRAMERATE lines,
 * and a list pass cuts each list line at fixed columns, places its rectangle with place_bitmap,
 * converts frame numbers to milliseconds and finds the bitmap through a FileProbe. Each step
 * writes its progress lines to the LogSink in a fixed order, and the first refused line ends the
 * parse with the text to print. read_timecode_file loads a file and hands it to
 * parse_timecode_text with a probe that opens files.
 */
#include "timecode_reader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "bitmap_input.h"

namespace ferlin::converter {

namespace {

// Both the header pass and the list pass refuse any line longer than this; the line end is not
// counted.
constexpr std::size_t kMaxLineLength = 98;

struct Line {
    std::string_view text;  // without its line end
    int number = 0;         // from 1
    // False only for a last line with no LF after it.
    bool terminated = false;
};

// Splits at LF; the CR of a CR LF is not part of the line. Text after the last line end
// becomes an unterminated last line.
std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    int number = 1;
    while (begin < text.size()) {
        const std::size_t lf = text.find('\n', begin);
        if (lf == std::string_view::npos) {
            lines.push_back({text.substr(begin), number, false});
            break;
        }
        std::size_t end = lf;
        // Only a CR inside this line is dropped, so an empty line stays empty.
        if (end > begin && text[end - 1] == '\r') --end;
        lines.push_back({text.substr(begin, end - begin), number++, true});
        begin = lf + 1;
    }
    return lines;
}

// Reads a number the way the C library's atoi does (leading blanks, a sign, digits up to
// the first other character, 0 without digits), but clamps instead of overflowing.
long long read_number(std::string_view text, std::size_t position) {
    std::size_t i = position;
    // These are the blanks of isspace in the C locale: space, TAB, LF, VT, FF and CR.
    auto is_blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 1000000000LL) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

std::string refusal(const Line& line, const std::string& reason) {
    return "Cannot parse, line " + std::to_string(line.number) + ": " + reason + "\n";
}

// Pads to three digits for the millisecond part: 7 gives "007", 480 gives "480". Callers pass only
// 0 to 999.
std::string three_digits(long long value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03lld", value);
    return text;
}

// Column offsets from the name's space s, in the millisecond form and the frame form.
struct Columns {
    // Each field is an offset added to s. sub_length is the width of the part after the seconds,
    // and minimum is the shortest length past s that still holds the three characters of y.
    std::size_t start_sub, sub_length, end_time, end_sub, width, height, x, y, minimum;
};
// Millisecond form: name, space, HH:MM:SS.mmm, space, HH:MM:SS.mmm, then width, height, x and y,
// each a three-character field after a space.
constexpr Columns kMillisecondColumns{10, 3, 14, 23, 27, 31, 35, 39, 42};
// Frame form: the same layout with two-digit frame parts, so each column after the start time
// moves left by one and each after the end time by two.
constexpr Columns kFrameColumns{10, 2, 13, 22, 25, 29, 33, 37, 40};

}  // namespace

bool can_open_for_reading(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

std::optional<TimecodeTable> parse_timecode_text(std::string_view text,
                                                 const ConverterOptions& options, LogSink& log,
                                                 const FileProbe& probe, std::string& error) {
    const std::vector<Line> lines = split_lines(text);

    // Count pass. Every read from "[LIST]" on counts, the last one that meets the end of
    // the file included: C - 2 list lines, the text after the last line end not among them.
    std::size_t list_line = lines.size();
    // Only the first line that is exactly "[LIST]" counts; blanks around it make it no match.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text == "[LIST]") {
            list_line = i;
            break;
        }
    long long count = 0;
    // A terminated "[LIST]" gives count = k + 2 for the k terminated lines after it. For example,
    // "[LIST]\nA\nB\nC" gives 4 and two entries, because C is unterminated. A missing "[LIST]"
    // leaves count at 0.
    if (list_line < lines.size()) {
        if (!lines[list_line].terminated) {
            count = 1;
        } else {
            count = 1;
            for (std::size_t i = list_line + 1; i < lines.size() && lines[i].terminated; ++i) ++count;
            ++count;
        }
    }
    // Count is 1 only when "[LIST]" is the unterminated last line.
    if (count == 1) {
        error = "No timecodes found\n";
        return std::nullopt;
    }
    // Logs k + 1, or -1 when there is no "[LIST]".
    log.line(std::to_string(count - 1));

    // Header pass.
    TimecodeTable table;
    // Reads only the lines before "[LIST]", or every line when it is missing.
    for (std::size_t i = 0; i < list_line && i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.text.size() > kMaxLineLength) {
            error = refusal(line, "longer than 98 characters");
            return std::nullopt;
        }
        if (line.text.substr(0, 9) != "FRAMERATE") continue;
        if (line.text.size() < 10) {
            error = refusal(line, "FRAMERATE without a value");
            return std::nullopt;
        }
        // The character after FRAMERATE (a TAB as written) is not examined.
        const std::string_view value = line.text.substr(10, 4);
        // The value is up to four characters from column 10 and must be exactly PAL or NTSC. Any
        // other value keeps the height set by an earlier FRAMERATE line and is still logged, and a
        // later FRAMERATE line overrides an earlier one.
        if (value == "PAL")
            table.frame_height = 576;
        else if (value == "NTSC")
            table.frame_height = 480;
        log.line(std::string(value) + " " + std::to_string(table.frame_height));
    }
    // A missing frame height is reported before a missing "[LIST]".
    if (table.frame_height == 0) {
        error = "Cannot parse, (PAL/NTSC)\n";
        return std::nullopt;
    }
    if (list_line == lines.size()) {
        error = "Cannot parse, (LIST)\n";
        return std::nullopt;
    }
    log.line("");

    // List pass.
    const std::size_t slash = options.timecode_path.rfind('/');
    // The slash position is only logged; it is -1 when the path has no '/'.
    const long long slash_position = slash == std::string::npos ? -1 : (long long)slash;
    // The folder keeps its trailing '/', so a name can be appended to it directly.
    const std::string timecode_folder =
        slash == std::string::npos ? std::string() : options.timecode_path.substr(0, slash + 1);
    // For example, 24 PAL frames give 960 ms, while 25 give 1000 ms and are refused below.
    const int ms_per_frame = table.frame_height == 576 ? 40 : 33;
    bool millisecond_form = false;
    const long long entries = count - 2;
    // A failed reservation is ignored, since push_back grows the vector anyway.
    try {
        table.entries.reserve(std::size_t(entries));
    } catch (const std::exception&) {
    }
    // i runs over the k terminated lines right after "[LIST]", so each index stays inside lines.
    for (long long i = 1; i <= entries; ++i) {
        const Line& line = lines[list_line + std::size_t(i)];
        const std::string_view t = line.text;
        if (t.size() > kMaxLineLength) {
            error = refusal(line, "longer than 98 characters");
            return std::nullopt;
        }
        if (t.empty()) {
            error = refusal(line, "empty line inside the list");
            return std::nullopt;
        }
        // The search starts at index 1, so the name has at least one character even when the line
        // begins with a space.
        const std::size_t s = t.find(' ', 1);
        if (s == std::string_view::npos) {
            error = refusal(line, "no space after the bitmap file name");
            return std::nullopt;
        }
        // Makes sure t[s + 9] exists before the form is decided from it.
        if (t.size() <= s + 9) {
            error = refusal(line, "too short for a list line");
            return std::nullopt;
        }
        // Once one line is in the millisecond form, so is every later line.
        if (t[s + 9] == '.') millisecond_form = true;
        const Columns& c = millisecond_form ? kMillisecondColumns : kFrameColumns;
        // The minimum checks that y fits; every earlier field sits at a smaller offset and so fits
        // too.
        if (t.size() < s + c.minimum) {
            error = refusal(line, millisecond_form ? "too short for a list line with milliseconds"
                                                   : "too short for a list line with frames");
            return std::nullopt;
        }
        log.line("critical......end");

        const std::string_view name = t.substr(0, s);
        const std::string_view start_time = t.substr(s + 1, 8);
        const std::string_view start_sub = t.substr(s + c.start_sub, c.sub_length);
        const std::string_view end_time = t.substr(s + c.end_time, 8);
        const std::string_view end_sub = t.substr(s + c.end_sub, c.sub_length);
        // Each field is read from its column onward the way atoi reads, so " 12" and "12x" both
        // read 12, and a field without digits reads 0.
        const long long start_value = read_number(t, s + c.start_sub);
        const long long end_value = read_number(t, s + c.end_sub);
        const long long width = read_number(t, s + c.width);
        const long long height = read_number(t, s + c.height);
        const long long x = read_number(t, s + c.x);
        const long long y = read_number(t, s + c.y);
        // Only a '-' sign in front of the digits can make a value negative.
        if (start_value < 0 || end_value < 0 || width < 0 || height < 0 || x < 0 || y < 0) {
            error = refusal(line, "negative number");
            return std::nullopt;
        }

        std::string place_error;
        const std::optional<PlacedPosition> placed =
            place_bitmap(width, height, x, y, table.frame_height, options.pal_mode,
                         options.repos_mode, place_error);
        if (!placed) {
            // The message from place_bitmap has no line end, so it is added here.
            error = place_error + "\n";
            return std::nullopt;
        }
        const long long start_ms = millisecond_form ? start_value : start_value * ms_per_frame;
        const long long end_ms = millisecond_form ? end_value : end_value * ms_per_frame;
        // Keeps the part at three digits; for example, 31 NTSC frames give 1023 ms and are
        // refused.
        if (start_ms > 999 || end_ms > 999) {
            error = "Cannot parse, (FRAMEMS)\n";
            return std::nullopt;
        }

        // The log shows the raw text: both times with their sub-second parts after a colon, then
        // x, y, width and height as three raw characters each, then the placed y.
        std::string times;
        times.append(start_time).append(":").append(start_sub).append(" ");
        times.append(end_time).append(":").append(end_sub);
        log.line(times);
        std::string fields;
        fields.append(t.substr(s + c.x, 3)).append(" ").append(t.substr(s + c.y, 3)).append(" ");
        fields.append(t.substr(s + c.width, 3)).append(" ").append(t.substr(s + c.height, 3));
        log.line(fields);
        log.line("    " + std::to_string(placed->y));

        // The bitmap path first, then the timecode file's own folder.
        std::string found = options.bitmap_path;
        // The name is appended to bitmap_path with no separator, so bitmap_path needs its own
        // trailing '/' to name a folder.
        found.append(name);
        log.line(found);
        if (!probe(found)) {
            log.line(std::to_string(slash_position));
            found = timecode_folder;
            found.append(name);
            if (!probe(found)) {
                error = "Cannot find bitmap files";
                return std::nullopt;
            }
        }

        TimecodeEntry entry;
        entry.bitmap_path = std::move(found);
        entry.left = placed->x;
        entry.top = placed->y;
        // Right and bottom are inclusive: a width of 100 at a placed x of 20 gives a right of 119.
        entry.right = int(placed->x + width - 1);
        entry.bottom = int(placed->y + height - 1);
        entry.start.append(start_time).append(".");
        entry.end.append(end_time).append(".");
        // The millisecond form copies the sub-second text as written, while the frame form writes
        // the converted value; frame 12 under PAL gives ".480".
        if (millisecond_form) {
            entry.start.append(start_sub);
            entry.end.append(end_sub);
        } else {
            entry.start.append(three_digits(start_ms));
            entry.end.append(three_digits(end_ms));
        }
        log.line(entry.bitmap_path);
        log.line(entry.start + "  " + entry.end);
        log.line(std::to_string(entry.left) + " " + std::to_string(entry.top) + " " +
                 std::to_string(entry.right) + " " + std::to_string(entry.bottom));
        log.line("---------");
        table.entries.push_back(std::move(entry));
    }
    // A "[LIST]" with no terminated lines after it gives a table with no entries.
    return table;
}

std::optional<TimecodeTable> read_timecode_file(const std::string& timecode_path,
                                                const ConverterOptions& options, LogSink& log,
                                                std::string& error) {
    std::error_code ec;
    std::ifstream file;
    // Because is_regular_file is given an error_code it does not throw; a missing path or a folder
    // leaves the stream closed.
    if (std::filesystem::is_regular_file(timecode_path, ec))
        file.open(timecode_path, std::ios::binary);
    if (!file.is_open()) {
        error = "Timecode file not found\n";
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    // bad() reports a read failure in the middle of the file.
    if (file.bad()) {
        error = "Timecode file not found\n";
        return std::nullopt;
    }
    // The search beside the timecode file then uses the path actually read, whatever options
    // holds.
    ConverterOptions search_options = options;
    search_options.timecode_path = timecode_path;
    return parse_timecode_text(contents.str(), search_options, log, &can_open_for_reading, error);
}

}  // namespace ferlin::converter

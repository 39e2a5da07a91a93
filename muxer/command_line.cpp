/*
 * Splits a command line into words and reads those words into a MuxCommand; it also supplies the
 * usage text. Splitting treats double quotes and backslash runs as the quoting rules below
 * describe. Parsing takes options in any order: -v and -o exactly once, -a and -s any number of
 * times, in the order given. Errors come back as text for the caller to print.
 */
#include "command_line.h"

#include <charconv>

namespace muxer {

namespace {

// Only space and tab separate words; other whitespace stays inside a word.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A stream number word is "#K" with K a decimal number from 1 (stream 0 is the video).
bool parse_stream_number(const std::string& word, int* number)
{
    // At least "#" and one more character are needed.
    if (word.size() < 2 || word[0] != '#')
        return false;
    const char* first = word.data() + 1;
    const char* last = word.data() + word.size();
    int value = 0;
    // A sign, trailing text ("#2x") or overflow is rejected by the checks below; leading zeros
    // pass, so "#02" gives 2.
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value < 1)
        return false;
    *number = value;
    return true;
}

// The description arrives as "(Subtitle - xx;02)", split into three words by the blanks
// inside it. It runs from the word that begins with "(" to the first word that ends
// with ")"; the words are joined again with one blank.
bool take_description(const std::vector<std::string>& words, size_t* i,
                      std::string* description)
{
    // The description must begin at the current word; otherwise `*i` stays unchanged.
    if (*i >= words.size() || words[*i].empty() || words[*i][0] != '(')
        return false;
    std::string joined;
    for (size_t k = *i; k < words.size(); ++k) {
        if (k > *i)
            joined += ' ';
        joined += words[k];
        // For example, the words "(Subtitle", "-", "en;02)" join to "(Subtitle - en;02)", which
        // gives "Subtitle - en;02", and `*i` moves past the third word. "()" gives an empty
        // description.
        if (!words[k].empty() && words[k].back() == ')' && joined.size() >= 2) {
            *description = joined.substr(1, joined.size() - 2);
            *i = k + 1;
            return true;
        }
    }
    // No word closes the bracket, so `*i` is left where it was.
    return false;
}

void split_description(SubtitleOption* option)
{
    const std::string& text = option->description;
    // The title is the text before the last semicolon: "Subtitle - en;02" gives the title
    // "Subtitle - en" and the language "en". A title without the prefix gets an empty language.
    const size_t semicolon = text.rfind(';');
    option->title = semicolon == std::string::npos ? text : text.substr(0, semicolon);
    static const std::string prefix = "Subtitle - ";
    if (option->title.compare(0, prefix.size(), prefix) == 0)
        option->language = option->title.substr(prefix.size());
    else
        option->language.clear();
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Blanks inside quotes stay part of the word. Runs of blanks make no empty words.
        if (!quoted && is_blank(c)) {
            if (in_word) {
                words.push_back(word);
                word.clear();
                in_word = false;
            }
            ++i;
            continue;
        }
        // Set even for a quote, so a lone "" yields an empty word, which need_path later rejects.
        in_word = true;
        if (c == '\\') {
            // For a run followed by a quote, each pair becomes one backslash. An odd run also
            // yields a literal quote: \\\" gives \" as text, while \\" gives one backslash and
            // then toggles quoting.
            size_t run = 0;
            while (i + run < line.size() && line[i + run] == '\\')
                ++run;
            if (i + run < line.size() && line[i + run] == '"') {
                word.append(run / 2, '\\');
                if (run % 2 == 1) {
                    word += '"';
                    i += run + 1;
                } else {
                    i += run;  // the quote itself is handled next
                }
            } else {
                word.append(run, '\\');
                i += run;
            }
            continue;
        }
        if (c == '"') {
            // Inside quotes, a doubled quote gives one literal quote and quoting goes on.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                word += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        word += c;
        ++i;
    }
    // The last word, when the line does not end with a blank.
    if (in_word)
        words.push_back(word);
    return words;
}

bool parse_mux_command(const std::vector<std::string>& words, MuxCommand* command,
                       std::string* error)
{
    *command = MuxCommand();
    bool have_video = false;
    bool have_output = false;
    size_t i = 0;
    // Takes the next word as a path and advances `i`; a missing or empty word is an error.
    auto need_path = [&](const char* option, std::string* path) {
        if (i >= words.size() || words[i].empty()) {
            *error = std::string("option ") + option + " needs a file name";
            return false;
        }
        *path = words[i++];
        return true;
    };
    while (i < words.size()) {
        const std::string& option = words[i++];
        if (option == "-v") {
            if (have_video) {
                *error = "option -v given twice";
                return false;
            }
            if (!need_path("-v", &command->video))
                return false;
            have_video = true;
        } else if (option == "-a") {
            AudioOption audio;
            // The stream number must come directly before the file name.
            if (i >= words.size() || !parse_stream_number(words[i], &audio.stream_number)) {
                *error = "option -a needs a stream number #1, #2, ... before its file name";
                return false;
            }
            ++i;
            if (!need_path("-a", &audio.path))
                return false;
            command->audio.push_back(audio);
        } else if (option == "-s") {
            SubtitleOption subtitle;
            if (!take_description(words, &i, &subtitle.description)) {
                *error = "option -s needs a description in brackets, such as "
                         "(Subtitle - en;02), before its file name";
                return false;
            }
            split_description(&subtitle);
            if (!need_path("-s", &subtitle.path))
                return false;
            command->subtitles.push_back(subtitle);
        } else if (option == "-o") {
            if (have_output) {
                *error = "option -o given twice";
                return false;
            }
            if (!need_path("-o", &command->output))
                return false;
            have_output = true;
        } else {
            *error = "unexpected word \"" + option + "\"";
            return false;
        }
    }
    // Both required options are checked only after every word has been read.
    if (!have_video) {
        *error = "no video: option -v is missing";
        return false;
    }
    if (!have_output) {
        *error = "no output: option -o is missing";
        return false;
    }
    return true;
}

std::string usage_text()
{
    return "Usage: divxmux -v VIDEO [-a #K VIDEO]... [-s (Subtitle - xx;02) SUBTITLE]... "
           "-o OUTPUT\n"
           "  -v VIDEO    the source AVI; its first video stream is copied\n"
           "  -a #K FILE  copy audio stream K of the source (K counts the streams after\n"
           "              the first), in the order given\n"
           "  -s (Subtitle - xx;02) FILE\n"
           "              add a subtitle track with language xx: an AVI holding an XSUB\n"
           "              stream, or a VobSub index (.idx with its .sub beside it)\n"
           "  -o OUTPUT   the AVI to write; it appears only when complete\n"
           "The whole command line may also be given as one argument; it is then split\n"
           "at the blanks outside double quotes. Progress is printed on standard output\n"
           "as lines \"PROGRESS n%\".\n";
}

}  // namespace muxer

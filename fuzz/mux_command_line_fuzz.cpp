// Fuzzes the muxer's command line: splitting one line into words, and parsing the words.
// Every word list must also survive quoting and splitting again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace {

// Quotes a word so that split_command_line gives it back: backslashes before a quote
// (or before the closing quote) are doubled, and a quote is escaped.
std::string quote(const std::string& word)
{
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = muxer::split_command_line(line);
    std::string joined;
    for (const std::string& word : words)
        joined += (joined.empty() ? "" : " ") + quote(word);
    if (muxer::split_command_line(joined) != words)
        __builtin_trap();

    muxer::MuxCommand command;
    std::string error;
    if (!muxer::parse_mux_command(words, &command, &error)) {
        if (error.empty())
            __builtin_trap();  // a reason for every refusal
        return 0;
    }
    if (command.video.empty() || command.output.empty())
        __builtin_trap();
    for (const muxer::AudioOption& audio : command.audio) {
        if (audio.stream_number < 1 || audio.path.empty())
            __builtin_trap();
    }
    for (const muxer::SubtitleOption& subtitle : command.subtitles) {
        if (subtitle.path.empty() || subtitle.title.size() > subtitle.description.size())
            __builtin_trap();
    }
    return 0;
}

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace muxer {

/// One `-a #K PATH` option: stream K of PATH, where K counts the streams after the first.
struct AudioOption {
    int stream_number = 0;
    std::string path;
};

/// One `-s (DESCRIPTION) PATH` option.
struct SubtitleOption {
    std::string description;  ///< the text between the brackets, e.g. "Subtitle - en;02"
    std::string title;        ///< the description up to its last ';', e.g. "Subtitle - en"
    std::string language;     ///< what follows "Subtitle - " in the title, e.g. "en"
    std::string path;
};

/// Everything the muxer command line asks for.
struct MuxCommand {
    std::string video;
    std::vector<AudioOption> audio;
    std::vector<SubtitleOption> subtitles;
    std::string output;
};

/// Splits one command line into words the way a Windows program splits its own: at
/// blanks (space, tab) outside double quotes; a double quote toggles quoting and is
/// dropped; inside quotes "" stands for one quote; 2n backslashes before a quote give
/// n backslashes, 2n+1 give n backslashes and a literal quote; other backslashes stay.
std::vector<std::string> split_command_line(std::string_view line);

/// Parses the words after the program name. Returns false with a one-line reason in
/// *error when the words are not a muxer command line.
bool parse_mux_command(const std::vector<std::string>& words, MuxCommand* command,
                       std::string* error);

/// The usage text printed for --help and after a usage error.
std::string usage_text();

}  // namespace muxer

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter_log.h"
#include "converter_options.h"

namespace ferlin::converter {

/// One list line of a timecode file as the converter keeps it.
struct TimecodeEntry {
    std::string start;        ///< HH:MM:SS.mmm, 12 characters
    std::string end;          ///< HH:MM:SS.mmm, 12 characters
    std::string bitmap_path;  ///< the path under which the bitmap could be opened
    int left = 0;             ///< placed x
    int top = 0;              ///< placed y
    int right = 0;            ///< left + list width - 1
    int bottom = 0;           ///< top + list height - 1
};

/// The whole list of a timecode file, in file order. It grows with the file.
struct TimecodeTable {
    int frame_height = 0;  ///< 576 (PAL) or 480 (NTSC)
    std::vector<TimecodeEntry> entries;
};

/// Tells whether a file can be opened for reading; the bitmap search asks it.
using FileProbe = std::function<bool(const std::string& path)>;

/// Opens the file for reading and closes it again at once.
bool can_open_for_reading(const std::string& path);

/// Reads a timecode file (a Philips SVCD-Designer subtitle list): the frame height from
/// its FRAMERATE lines, then every list line, placed (`place_bitmap`) and with the path
/// its bitmap was found under. Writes the progress lines to `log`. On failure gives
/// nothing and sets `error` to the exact text to print.
std::optional<TimecodeTable> read_timecode_file(const std::string& timecode_path,
                                                const ConverterOptions& options, LogSink& log,
                                                std::string& error);

/// The same over a file's contents already in memory, with the bitmap search asking
/// `probe`; `options.timecode_path` names the file for the search beside it.
std::optional<TimecodeTable> parse_timecode_text(std::string_view text,
                                                 const ConverterOptions& options, LogSink& log,
                                                 const FileProbe& probe, std::string& error);

}  // namespace ferlin::converter

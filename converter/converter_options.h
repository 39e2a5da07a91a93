#pragma once

#include <string>

namespace ferlin::converter {

/// The settings of one converter run, filled from the command line before anything else.
struct ConverterOptions {
    std::string timecode_path;  ///< argument 1
    std::string output_path;    ///< argument 2
    std::string bitmap_path;    ///< put directly in front of every bitmap name; may be empty
    int pal_mode = 2;           ///< 1 or 2
    int srt2sup_mode = 0;       ///< 0 to 4
    int repos_mode = 0;         ///< 0 or 1
};

}  // namespace ferlin::converter

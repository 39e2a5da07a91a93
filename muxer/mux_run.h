#pragma once

#include <ostream>

#include "command_line.h"

namespace muxer {

/// The exit statuses of divxmux.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,  ///< an input, the output or the mux failed; nothing was written
    kExitUsage = 2,   ///< the command line is not a muxer command line
};

/// Runs one mux: reads the source and every subtitle track, writes the output under a
/// temporary name and renames it into place when complete. Prints "PROGRESS n%" lines
/// on `progress` and one message per failure (prefixed "divxmux: ") on `messages`.
ExitStatus run_mux(const MuxCommand& command, std::ostream& progress, std::ostream& messages);

}  // namespace muxer

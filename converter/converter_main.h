#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "converter_options.h"

namespace ferlin::converter {

/// Exit statuses of a converter run.
enum ExitStatus { kExitSuccess = 0, kExitFailure = 1 };

/// Fills the options from the arguments after the program name; nothing when there are
/// fewer than 2 or more than 6 (`error` then holds "Not enough parameter" or "To many
/// parameter").
std::optional<ConverterOptions> parse_command_line(const std::vector<std::string>& args,
                                                   std::string& error);

/// One whole run of `vantrel`: the arguments after the program name, everything printed
/// goes to `out`, the log is written to `log_path`. Gives the exit status.
int run_converter(const std::vector<std::string>& args, std::ostream& out,
                  const std::string& log_path = "vantrex.log");

}  // namespace ferlin::converter

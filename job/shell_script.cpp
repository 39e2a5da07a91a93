#include "job/shell_script.h"

#include "job/work_folder.h"

namespace ferlin::job {

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string ShellCommandLine(const QStringList& words) {
  std::string line;
  for (const QString& word : words) {
    if (!line.empty()) line += ' ';
    line += ShellQuote(word.toStdString());
  }
  return line;
}

bool WriteShellScript(const QString& path, const std::vector<std::string>& lines, QString* error) {
  // A script runs in sh, which takes a carriage return for part of the last word, so its
  // lines end with a line feed alone.
  std::string text = "#!/bin/sh\n";
  for (const std::string& line : lines) text += line + "\n";
  return WriteWholeFile(path, text.data(), static_cast<std::int64_t>(text.size()), true, error);
}

}  // namespace ferlin::job

#include "job/shell_script.h"

#include <QSaveFile>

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
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
                       file.commit();
  if (!written && error) *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
  return written;
}

}  // namespace ferlin::job

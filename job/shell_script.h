// The ".sh" files a run writes beside its work files, so that a user can run a step again
// by hand. The job itself never runs them: it starts each tool directly.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace ferlin::job {

/// `word` quoted for POSIX sh: inside single quotes, each "'" written as '\''. The shell
/// reads the result back as exactly `word`, whatever characters it holds.
std::string ShellQuote(const std::string& word);

/// The words of one command, each quoted, separated by blanks.
std::string ShellCommandLine(const QStringList& words);

/// Writes a script of `lines` (already quoted) after a "#!/bin/sh" line, every line ended
/// by a line feed, executable by its owner. False with `error` set when it cannot be written.
bool WriteShellScript(const QString& path, const std::vector<std::string>& lines, QString* error = nullptr);

}  // namespace ferlin::job

/*
 * Checks that ShellCommandLine and ShellQuote produce words that /bin/sh reads back exactly as
 * given. Checks that WriteShellScript writes an executable script made of a #!/bin/sh line and the
 * given lines, each ending in a line feed. Also checks that it returns false and fills the error
 * text when the file cannot be written.
 */
#include "job/shell_script.h"

#include "job_fixtures.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace ferlin::job {
namespace {

using testing::ReadFile;
using testing::RunProgram;
using testing::ScratchFolder;

// Words the shell would otherwise split, expand, substitute, glob, or read as comments,
// redirections or options, plus an empty word and non-ASCII text.
const QStringList kAwkwardWords = {
    QStringLiteral("plain"),        QStringLiteral("with space"),   QStringLiteral("it's"),
    QStringLiteral("'"),            QStringLiteral("$(touch pwned)"), QStringLiteral("`id`"),
    QStringLiteral("a;b|c&d"),      QStringLiteral("#1"),           QStringLiteral("(Subtitle"),
    QStringLiteral("en;02)"),       QStringLiteral("*"),            QStringLiteral("back\\slash"),
    QStringLiteral("\"quoted\""),   QStringLiteral("tab\there"),    QStringLiteral("new\nline"),
    QStringLiteral("$HOME"),        QStringLiteral(""),             QStringLiteral("-v"),
    QStringLiteral("été ünïcode"),
};

TEST(ShellQuote, ShReadsEveryWordBackUnchanged) {
  ScratchFolder scratch;
  const QString script = scratch.file(QStringLiteral("echo args.sh"));
  // The script prints each of its words on a line of its own, framed so empty words show.
  ASSERT_TRUE(WriteShellScript(script, {"for a in " + ShellCommandLine(kAwkwardWords) + "; do printf '[%s]\\n' \"$a\"; done"}));
  QByteArray output;
  // The script name has a space in it, and the script runs inside the scratch folder. If "$(touch
  // pwned)" were run as a command, it would leave the file that the last check looks for.
  ASSERT_EQ(RunProgram(QStringLiteral("/bin/sh"), {script}, &output, nullptr, scratch.path()), 0);
  QString expected;
  // The brackets make an empty word show as "[]" and expose any stray whitespace.
  for (const QString& word : kAwkwardWords) expected += QLatin1Char('[') + word + QStringLiteral("]\n");
  EXPECT_EQ(QString::fromUtf8(output), expected);
  EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("pwned"))));
}

TEST(WriteShellScript, ExecutableWithLineFeedsOnly) {
  ScratchFolder scratch;
  const QString script = scratch.file(QStringLiteral("run.sh"));
  ASSERT_TRUE(WriteShellScript(script, {"cd " + ShellQuote(scratch.path().toStdString()), "exit 7"}));
  EXPECT_TRUE(QFileInfo(script).isExecutable());
  EXPECT_EQ(ReadFile(script), "#!/bin/sh\ncd " + ShellQuote(scratch.path().toStdString()) + "\nexit 7\n");
  // Running the script directly tests both the execute bit and the #! line, and exit 7 comes back
  // as RunProgram's result.
  EXPECT_EQ(RunProgram(script, {}), 7);
  QString error;
  // The "missing" folder does not exist, so the write fails and the error text is set.
  EXPECT_FALSE(WriteShellScript(scratch.file(QStringLiteral("missing/run.sh")), {"true"}, &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace ferlin::job

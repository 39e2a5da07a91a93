/*
 * Tests RunToolAndWait. It starts a tool with its arguments in a working folder, waits while
 * pumping the reporter, and returns a ToolRun holding the status, exit code, output and a message.
 * The cases cover arguments passed without a shell, exit codes, the message taken from error or
 * output text, start failures, the poll and per-line callbacks, cancelling through the reporter's
 * IsCancelled, and crashes. RecordingReporter lets each case check what was shown and how often
 * events were pumped.
 */
#include "job/tool_launcher.h"

#include "job_fixtures.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace ferlin::job {
namespace {

using testing::RecordingReporter;
using testing::ScratchFolder;

const QString kSh = QStringLiteral("/bin/sh");

// sh -c takes the word after the script, "sh", as $0, so "for a" walks only the three test words.
// pwd prints the working folder the tool was started in.
TEST(RunToolAndWait, RunsInTheFolderWithItsArgumentsAsGiven) {
  ScratchFolder scratch;
  RecordingReporter reporter;
  const QStringList words = {QStringLiteral("a b"), QStringLiteral("$(x)"), QStringLiteral("it's")};
  const ToolRun run = RunToolAndWait(
      {kSh, QStringList{QStringLiteral("-c"), QStringLiteral("pwd; for a; do echo \"[$a]\"; done"), QStringLiteral("sh")} + words,
       scratch.path()},
      reporter);
  ASSERT_EQ(run.status, ToolRun::Status::Exited);
  EXPECT_TRUE(run.Succeeded());
  QString folder = scratch.path();
  // scratch.path() ends with '/', but pwd prints the folder without one.
  folder.chop(1);
  EXPECT_EQ(QString::fromUtf8(run.standardOutput), folder + QStringLiteral("\n[a b]\n[$(x)]\n[it's]\n"));
  // A successful run shows nothing through the reporter.
  EXPECT_TRUE(reporter.messages.empty());
}

TEST(RunToolAndWait, ExitStatusAndMessages) {
  RecordingReporter reporter;
  const ToolRun run = RunToolAndWait(
      {kSh, {QStringLiteral("-c"), QStringLiteral("echo 'PROGRESS 5%'; echo Working; echo Broken input >&2; exit 3")},
       QStringLiteral("/")},
      reporter);
  EXPECT_EQ(run.status, ToolRun::Status::Exited);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_FALSE(run.Succeeded());
  // When there is standard error text, the message comes from it, not from the "Working" or
  // PROGRESS lines on standard output.
  EXPECT_EQ(run.Message(), QStringLiteral("Broken input"));

  const ToolRun quiet = RunToolAndWait(
      {kSh, {QStringLiteral("-c"), QStringLiteral("echo 'PROGRESS 5%'; echo Unable to open x.; exit 1")}, QStringLiteral("/")},
      reporter);
  // With nothing on standard error, the message is taken from standard output, without the
  // PROGRESS line.
  EXPECT_EQ(quiet.Message(), QStringLiteral("Unable to open x."));
}

TEST(RunToolAndWait, StartFailureIsShownAndNotWaitedFor) {
  ScratchFolder scratch;
  RecordingReporter reporter;
  // A missing tool is reported once, as a warning with the caption "Error". The reporter is never
  // pumped, because there is nothing to wait for.
  const ToolRun run = RunToolAndWait({scratch.file(QStringLiteral("no such tool")), {}, scratch.path()}, reporter);
  EXPECT_EQ(run.status, ToolRun::Status::StartFailed);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].text, QStringLiteral("Couldnt execute the application"));
  EXPECT_EQ(reporter.messages[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(reporter.messages[0].kind, MessageKind::Warning);
  EXPECT_EQ(reporter.pumps, 0);

  // A file that is not executable cannot be started either.
  testing::WriteFile(scratch.file(QStringLiteral("plain")), "#!/bin/sh\nexit 0\n");
  // WriteFile leaves the file without the execute bit, so its #! line does not make it startable.
  EXPECT_EQ(RunToolAndWait({scratch.file(QStringLiteral("plain")), {}, scratch.path()}, reporter).status,
            ToolRun::Status::StartFailed);
}

TEST(RunToolAndWait, PumpsPollsAndReadsLinesWhileTheToolRuns) {
  RecordingReporter reporter;
  int polls = 0;
  QStringList lines;
  // The last PROGRESS text has no line feed, yet the line callback still gets it, so text left at
  // the end counts as a line. The sleep keeps the tool running long enough for pumping and polling
  // to happen while waiting.
  const ToolRun run = RunToolAndWait(
      {kSh, {QStringLiteral("-c"), QStringLiteral("echo 'PROGRESS 10%'; sleep 1.3; printf 'PROGRESS 100%%'")},
       QStringLiteral("/")},
      reporter, [&] { ++polls; }, [&](const QByteArray& line) { lines << QString::fromLatin1(line); });
  EXPECT_TRUE(run.Succeeded());
  EXPECT_GE(reporter.pumps, 1);
  EXPECT_GE(polls, 2);  // at least one while waiting and the last one after the end
  EXPECT_EQ(lines, (QStringList{QStringLiteral("PROGRESS 10%"), QStringLiteral("PROGRESS 100%")}));
}

TEST(RunToolAndWait, CancelEndsTheTool) {
  ScratchFolder scratch;
  RecordingReporter reporter;
  // IsCancelled turns true once PumpEvents has run twice, long before the 30-second sleep ends, so
  // "finished" is never created.
  reporter.cancelAfterPumps = 1;
  const ToolRun run = RunToolAndWait(
      {kSh, {QStringLiteral("-c"), QStringLiteral("sleep 30; touch finished")}, scratch.path()}, reporter);
  EXPECT_EQ(run.status, ToolRun::Status::Cancelled);
  EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("finished"))));
}

// A cancelled tool gets SIGTERM first, so it can clean up (the muxer removes its temporary
// output); one that ignores SIGTERM is killed after the grace time.
TEST(RunToolAndWait, CancelLetsTheToolCleanUpThenKills) {
  // cleansUp is whether the TERM trap runs and leaves the "cleaned" file.
  struct Case {
    const char* script;
    bool cleansUp;
  };
  const Case cases[] = {
      {"trap 'touch cleaned; exit 1' TERM; while :; do sleep 0.1; done", true},
      {"trap '' TERM; while :; do sleep 0.1; done", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchFolder scratch;
    RecordingReporter reporter;
    // Cancelling starts on the third pump, once pumps is above 2.
    reporter.cancelAfterPumps = 2;
    const ToolRun run =
        RunToolAndWait({kSh, {QStringLiteral("-c"), QString::fromLatin1(c.script)}, scratch.path()}, reporter);
    EXPECT_EQ(run.status, ToolRun::Status::Cancelled);
    EXPECT_EQ(QFileInfo::exists(scratch.file(QStringLiteral("cleaned"))), c.cleansUp);
  }
}

TEST(RunToolAndWait, CrashIsNoSuccess) {
  RecordingReporter reporter;
  // The shell sends SIGSEGV to itself through $$, so it ends by a signal instead of an exit code.
  // The status is then Crashed, and a message is still given.
  const ToolRun run = RunToolAndWait({kSh, {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")}, QStringLiteral("/")}, reporter);
  EXPECT_EQ(run.status, ToolRun::Status::Crashed);
  EXPECT_FALSE(run.Succeeded());
  EXPECT_FALSE(run.Message().isEmpty());
}

}  // namespace
}  // namespace ferlin::job

/*
 * Runs one external tool through QProcess and waits for it in short slices, so the caller's events
 * keep being handled and a cancel request can end the tool. The collect step drains both output
 * channels into bounded tails kept in the ToolRun, and also splits standard output into lines for
 * the optional callback. After the loop, the exit state becomes a ToolRun status. Message later
 * turns the kept output into a short failure text.
 */
#include "job/tool_launcher.h"

#include <QElapsedTimer>
#include <QProcess>

namespace ferlin::job {
namespace {

// Appends `more` and then drops the oldest bytes, so at most the last kKeptOutput bytes stay. For
// example, with 64 KiB already kept, adding 100 bytes removes the first 100.
void KeepTail(QByteArray& kept, const QByteArray& more) {
  kept += more;
  if (kept.size() > kKeptOutput) kept.remove(0, kept.size() - kKeptOutput);
}

// Hands every complete line of `pending` to `onLine` and keeps the unfinished rest.
void SplitLines(QByteArray& pending, const std::function<void(const QByteArray&)>& onLine) {
  qsizetype end;
  while ((end = pending.indexOf('\n')) >= 0) {
    QByteArray line = pending.left(end);
    if (line.endsWith('\r')) line.chop(1);
    pending.remove(0, end + 1);
    if (onLine) onLine(line);
  }
  // Clearing bounds the memory an unterminated stream can take; the cleared bytes still sit in the
  // standardOutput tail.
  if (pending.size() > kKeptOutput) pending.clear();  // a "line" without end is not progress
}

}  // namespace

// Non-blank error output wins outright. Otherwise the last five non-empty lines that do not start
// with PROGRESS are joined with CR.
QString ToolRun::Message() const {
  QString error = QString::fromLocal8Bit(standardError).trimmed();
  if (!error.isEmpty()) return error;
  QStringList lines;
  for (const QByteArray& line : standardOutput.split('\n')) {
    const QString text = QString::fromLocal8Bit(line).trimmed();
    if (!text.isEmpty() && !text.startsWith(QStringLiteral("PROGRESS"))) lines << text;
  }
  while (lines.size() > 5) lines.removeFirst();
  return lines.join(QLatin1Char('\r'));
}

ToolRun RunToolAndWait(const ToolCommand& command, JobReporter& reporter, const std::function<void()>& pollStep,
                       const std::function<void(const QByteArray& line)>& onOutputLine) {
  ToolRun run;
  QProcess process;
  process.setProgram(command.Program);
  process.setArguments(command.Arguments);
  process.setWorkingDirectory(command.WorkingFolder);
  process.setInputChannelMode(QProcess::ManagedInputChannel);
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted()) {
    run.status = ToolRun::Status::StartFailed;
    run.startError = process.errorString();
    reporter.ShowMessage(QString::fromLatin1(kStartFailureMessage), MessageKind::Warning,
                         QStringLiteral("Error"));
    return run;
  }
  process.closeWriteChannel();  // the tools read nothing; a read must see the end at once

  QByteArray pendingLine;
  // Called every slice and once more after the loop, so output written just before the tool ended
  // is not lost.
  auto collect = [&] {
    const QByteArray out = process.readAllStandardOutput();
    if (!out.isEmpty()) {
      KeepTail(run.standardOutput, out);
      pendingLine += out;
      SplitLines(pendingLine, onOutputLine);
    }
    const QByteArray err = process.readAllStandardError();
    if (!err.isEmpty()) KeepTail(run.standardError, err);
  };

  QElapsedTimer sincePoll;
  sincePoll.start();
  bool cancelled = false;
  while (process.state() != QProcess::NotRunning) {
    // True when the tool ended within this slice; the final collect after the loop then reads what
    // is left.
    if (process.waitForFinished(kWaitSliceMs)) break;
    collect();
    reporter.PumpEvents();
    if (reporter.IsCancelled()) {
      cancelled = true;
      // SIGTERM first, so the muxer can remove its half-written temporary file; a tool
      // that does not end within a few seconds is killed.
      process.terminate();
      if (!process.waitForFinished(kTerminateGraceMs)) {
        process.kill();
        // After a kill the wait has no time limit.
        process.waitForFinished(-1);
      }
      break;
    }
    if (pollStep && sincePoll.elapsed() >= kPollStepMs) {
      pollStep();
      sincePoll.restart();
    }
  }
  collect();
  // A last line without a newline is handed over once the tool has ended; it is never longer than
  // kKeptOutput.
  if (!pendingLine.isEmpty() && onOutputLine) onOutputLine(pendingLine);
  if (pollStep) pollStep();

  // Cancel is checked first because a tool stopped by terminate or kill usually ends with
  // CrashExit, and it must report Cancelled, not Crashed.
  if (cancelled) {
    run.status = ToolRun::Status::Cancelled;
  } else if (process.exitStatus() == QProcess::CrashExit) {
    run.status = ToolRun::Status::Crashed;
    // A fixed text keeps Message from coming back empty for a crash that printed nothing.
    if (run.standardError.isEmpty()) run.standardError = "the program ended abnormally";
  } else {
    run.status = ToolRun::Status::Exited;
    run.exitCode = process.exitCode();
  }
  return run;
}

}  // namespace ferlin::job

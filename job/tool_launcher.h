// Starting one of the carried tools and waiting for it while the caller stays alive.
#pragma once

#include "job/job_reporter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace ferlin::job {

/// Shown when a tool cannot be started (caption "Error", warning icon).
inline constexpr char kStartFailureMessage[] = "Couldnt execute the application";

/// How often the wait looks at the tool and lets the caller handle its events (ms), and
/// how often it runs the poll step.
inline constexpr int kWaitSliceMs = 100;
inline constexpr int kPollStepMs = 1000;
/// How long a cancelled tool may take to end after SIGTERM before it is killed (ms).
inline constexpr int kTerminateGraceMs = 3000;

/// One tool run: the program, its arguments (each handed over as it is, no shell in
/// between) and the folder it runs in.
struct ToolCommand {
  QString Program;
  QStringList Arguments;
  QString WorkingFolder;
};

/// How a tool run ended.
struct ToolRun {
  enum class Status { Exited, StartFailed, Crashed, Cancelled };
  Status status = Status::StartFailed;
  int exitCode = -1;        ///< for Exited
  QByteArray standardOutput;  ///< the last kKeptOutput bytes of each channel
  QByteArray standardError;
  QString startError;       ///< for StartFailed: why the system refused to start it

  bool Succeeded() const { return status == Status::Exited && exitCode == 0; }
  /// The tool's own last words for a failure report: its error output, or when that is
  /// empty the last lines of its standard output (progress lines left out).
  QString Message() const;
};

/// Output kept per channel of a tool.
inline constexpr int kKeptOutput = 64 * 1024;

/// Starts `command` and returns when it has ended. While it runs, `reporter.PumpEvents()`
/// is called every kWaitSliceMs, `pollStep` (when given) every kPollStepMs, and
/// `onOutputLine` (when given) with each complete line of the tool's standard output as it
/// arrives. `reporter.IsCancelled()` ends the tool and the wait. A tool that cannot be
/// started shows kStartFailureMessage and is not waited for.
ToolRun RunToolAndWait(const ToolCommand& command, JobReporter& reporter,
                       const std::function<void()>& pollStep = {},
                       const std::function<void(const QByteArray& line)>& onOutputLine = {});

}  // namespace ferlin::job

// `ferlin generate`: the whole generation run without a window, with progress on the
// terminal and the window's messages on stderr.
#pragma once

namespace ferlin::app {

/// Runs `ferlin generate ...`; argv[1] is "generate". Returns the process exit status:
/// 0 only when the output was made, 1 when the run failed, 2 for a bad command line.
/// Makes its own QGuiApplication (on the "offscreen" platform unless QT_QPA_PLATFORM says
/// otherwise), so it must be called before any other Qt application object exists.
int RunGenerateCommand(int argc, char** argv);

}  // namespace ferlin::app

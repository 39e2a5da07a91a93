/*
 * Provides the helpers the tests share: a scratch folder for each test under JOB_TEST_WORK_ROOT, a
 * blocking runner for external programs, an ffmpeg call that generates sample AVI files, and
 * whole-file read and write. Each scratch folder is wiped when created and removed when destroyed,
 * unless the current test has failed by then. MakeAvi goes through RunProgram and attaches
 * ffmpeg's standard error text to the assertion when ffmpeg does not exit with 0.
 */
#include "job_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace ferlin::job::testing {
namespace {

// Gives "Suite.Test" for the running test, or "scratch" when no test is running. Slashes, which
// parameterised test names contain, become underscores so the name stays a single folder.
QString TestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QString name = info ? QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name()) : QStringLiteral("scratch");
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  return name;
}

}  // namespace

ScratchFolder::ScratchFolder() : ScratchFolder(TestName()) {}

// The path ends with '/', so file() only has to append a name. A folder kept after an earlier
// failed run is removed first, then the folder and any missing parents are created.
ScratchFolder::ScratchFolder(const QString& name) {
  path_ = QStringLiteral(JOB_TEST_WORK_ROOT "/") + name + QLatin1Char('/');
  QDir(path_).removeRecursively();
  QDir().mkpath(path_);
}

ScratchFolder::~ScratchFolder() {
  // HasFailure looks at the current test at the moment of destruction.
  if (!::testing::Test::HasFailure()) QDir(path_).removeRecursively();  // kept for a look after a failure
}

// Returns the exit code, or -1 when the program cannot be started or does not exit normally, for
// example when a signal ends it.
int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output, QByteArray* errors,
               const QString& folder) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  if (!process.waitForStarted()) return -1;
  // Closing standard input gives a program that reads it an end of file, so it does not wait
  // forever for input.
  process.closeWriteChannel();
  // A timeout of -1 waits with no limit, so a program that hangs also blocks the test.
  process.waitForFinished(-1);
  if (output) *output = process.readAllStandardOutput();
  const QByteArray err = process.readAllStandardError();
  if (errors) *errors = err;
  if (process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

// The picture is set by %1 and %2 and the length by %3. For example, size "64x48", rate "25" and 1
// second give "color=c=gray:s=64x48:r=25:d=1".
void MakeAvi(const QString& path, const QString& rate, int audioStreams, double seconds, const QString& size) {
  QStringList args = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=gray:s=%1:r=%2:d=%3").arg(size, rate).arg(seconds)};
  // Each tone gets its own frequency: 440, 550, 660 Hz and so on.
  for (int i = 0; i < audioStreams; ++i) {
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=f=%1:d=%2").arg(440 + 110 * i).arg(seconds);
  }
  // Maps every input with the video first, so stream 0 is the video and streams 1 to audioStreams
  // are the tones. Without these maps ffmpeg would keep only one stream of each kind.
  for (int i = 0; i <= audioStreams; ++i) args << QStringLiteral("-map") << QStringLiteral("%1").arg(i);
  args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-vtag") << QStringLiteral("DX50")
       << QStringLiteral("-q:v") << QStringLiteral("4");
  if (audioStreams > 0) args << QStringLiteral("-c:a") << QStringLiteral("mp3");
  args << path;
  QByteArray errors;
  // Inside a void helper, ASSERT_ leaves only MakeAvi. The calling test goes on unless it checks
  // HasFatalFailure.
  ASSERT_EQ(RunProgram(QStringLiteral("ffmpeg"), args, nullptr, &errors), 0) << errors.toStdString();
}

void WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  // WriteOnly truncates an existing file. An empty string leaves an empty file behind.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads the same as an empty file.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

}  // namespace ferlin::job::testing

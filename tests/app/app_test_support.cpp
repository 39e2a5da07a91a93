/*
 * Builds fixtures on disk and runs outside programs for the window tests. FixtureDir gives one
 * temporary folder that lasts as long as the test process. MakeVideo names each film after its
 * rate, audio stream count and length, and reuses the file when it is already there. Otherwise it
 * has ffmpeg make the film through RunProgram, which waits for a process and returns its standard
 * output. SrtText builds CRLF-terminated SRT text in memory, and WriteFile stores that text, or
 * any other bytes, under a name in a folder.
 */
#include "app_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace ferlin::app::test {

QDir FixtureDir() {
  // The static is made on the first call and removed when the program exits, so every later call
  // returns the same folder. The XXXXXX part is replaced with random characters, so separate runs
  // do not share a folder.
  static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("ferlin-app-test-XXXXXX")));
  return QDir(dir.path());
}

QByteArray RunProgram(const QString& program, const QStringList& arguments, int* exitCode) {
  QProcess process;
  process.start(program, arguments);
  // The wait is 120000 ms, two minutes. A process that has not finished by then, or did not start,
  // reports -1 with empty output.
  if (!process.waitForFinished(120000)) {
    if (exitCode) *exitCode = -1;
    return {};
  }
  // A crash reports -1 rather than whatever exit code the process left.
  if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return process.readAllStandardOutput();
}

QString MakeVideo(const QString& rate, int audioStreams, double seconds) {
  // Slashes in the rate become underscores. For example, "30000/1001" with 1 stream and 4.0 s
  // gives "film_30000_1001fps_1a_4s.avi", because a whole double formats as "4".
  const QString name = QStringLiteral("film_%1fps_%2a_%3s.avi")
                           .arg(QString(rate).replace(QLatin1Char('/'), QLatin1Char('_')))
                           .arg(audioStreams)
                           .arg(seconds);
  const QString path = FixtureDir().filePath(name);
  // The name encodes every parameter, so a file already present is the same film and is reused
  // without running ffmpeg.
  if (QFile::exists(path)) return path;
  QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=320x240:rate=%1:duration=%2").arg(rate).arg(seconds)};
  // Audio input i+1 is a sine wave of 440 + 110·i Hz: 440, 550, 660 and so on, one per stream.
  for (int i = 0; i < audioStreams; ++i) {
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=%1:duration=%2").arg(440 + 110 * i).arg(seconds);
  }
  args << QStringLiteral("-map") << QStringLiteral("0:v");
  // Input 0 is the picture, so the audio inputs are mapped from index 1 upward, in order.
  for (int i = 0; i < audioStreams; ++i) args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(i + 1);
  args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-vtag") << QStringLiteral("DX50")
       << QStringLiteral("-q:v") << QStringLiteral("5") << QStringLiteral("-c:a") << QStringLiteral("libmp3lame")
       << QStringLiteral("-b:a") << QStringLiteral("64k") << path;
  int status = 0;
  RunProgram(QStringLiteral("ffmpeg"), args, &status);
  // A zero exit status alone is not enough; the output file must also exist, or the result is an
  // empty string.
  return status == 0 && QFile::exists(path) ? path : QString();
}

QString WriteFile(const QDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile file(path);
  // If the file cannot be opened, nothing is written, but the path is still returned.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
  return path;
}

QByteArray SrtText(const QList<QStringList>& entries) {
  QByteArray text;
  int second = 1;
  // Entry i runs from second i+1 to half a second later. The first entry is "00:00:01,000 -->
  // 00:00:01,500", the third starts at 00:00:03.
  for (int i = 0; i < entries.size(); ++i, ++second) {
    text += QByteArray::number(i + 1) + "\r\n";
    text += QStringLiteral("00:00:%1,000 --> 00:00:%2,500\r\n")
                .arg(second, 2, 10, QLatin1Char('0'))
                .arg(second, 2, 10, QLatin1Char('0'))
                .toLatin1();
    for (const QString& line : entries[i]) text += line.toUtf8() + "\r\n";
    text += "\r\n";
  }
  return text;
}

}  // namespace ferlin::app::test

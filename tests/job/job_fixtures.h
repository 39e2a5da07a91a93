// Helpers shared by the job's tests and the end-to-end tests: scratch folders under the
// build tree, sample videos made with ffmpeg, and a reporter that records what a run shows.
#pragma once

#include "job/job_reporter.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace ferlin::job::testing {

/// A fresh, empty folder under the test build tree, named after the running test; removed
/// when the object goes away. Its path ends with "/".
class ScratchFolder {
 public:
  ScratchFolder();
  explicit ScratchFolder(const QString& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const QString& path() const { return path_; }
  QString file(const QString& name) const { return path_ + name; }

 private:
  QString path_;
};

/// Runs a program directly (no shell); gives its exit status and fills `output` with its
/// standard output when asked.
int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               QByteArray* errors = nullptr, const QString& folder = {});

/// Makes an AVI with ffmpeg: an MPEG-4 video of a flat grey picture of `size` at `rate`
/// ("25", "24000/1001", ...), `seconds` long, with `audioStreams` sine tones.
void MakeAvi(const QString& path, const QString& rate, int audioStreams, double seconds = 2.0,
             const QString& size = QStringLiteral("720x576"));

void WriteFile(const QString& path, const std::string& bytes);
std::string ReadFile(const QString& path);

/// Everything a run showed, in order.
class RecordingReporter : public JobReporter {
 public:
  struct Message {
    QString text;
    MessageKind kind;
    QString caption;
  };
  void ShowMessage(const QString& text, MessageKind kind, const QString& caption) override {
    messages.push_back({text, kind, caption});
  }
  void SetCaption(const QString& text) override { captions << text; }
  void StageStarted(const QString& description) override { stages << description; }
  void SetProgressRange(int, int maximum) override { progressMaximum = maximum; }
  void SetProgress(int value) override { lastProgress = value; }
  void PumpEvents() override { ++pumps; }
  bool IsCancelled() override { return cancelAfterPumps >= 0 && pumps > cancelAfterPumps; }

  /// The texts of all messages.
  QStringList texts() const {
    QStringList all;
    for (const Message& m : messages) all << m.text;
    return all;
  }

  std::vector<Message> messages;
  QStringList captions;
  QStringList stages;
  int progressMaximum = 0;
  int lastProgress = -1;
  int pumps = 0;
  int cancelAfterPumps = -1;  ///< cancel once PumpEvents ran more often than this (-1: never)
};

}  // namespace ferlin::job::testing

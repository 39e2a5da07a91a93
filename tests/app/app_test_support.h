// Helpers of the window tests: a dialog seam that records every message and answers every
// dialog from a script, and fixtures made at test time (videos by ffmpeg, subtitle files).
#pragma once

#include "app/dialogs.h"

#include <QColor>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

namespace ferlin::app::test {

class FakeDialogs final : public Dialogs {
 public:
  /// Every message in order, whatever the box (plain, information, warning).
  QStringList messages;
  /// Questions asked, and the answers to give (No when none is left).
  QStringList questions;
  std::deque<bool> answers;
  /// Answers of the file dialogs in order (empty = cancelled; none left = cancelled), and
  /// the titles the dialogs were shown with.
  std::deque<QString> files;
  QStringList fileTitles;
  /// Answers of the colour dialog (nullopt = cancelled).
  std::deque<std::optional<QColor>> colors;
  QList<QUrl> opened;
  QStringList warningCaptions;

  /// Called with every message as it is shown (to look at the window meanwhile).
  std::function<void(const QString&)> onMessage;

  void ShowMessage(const QString& text) override {
    messages << text;
    if (onMessage) onMessage(text);
  }
  void Information(const QString& text) override { messages << text; }
  void Warning(const QString& caption, const QString& text) override {
    warningCaptions << caption;
    messages << text;
  }
  bool Question(const QString& text) override {
    questions << text;
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QString OpenFile(const QString& title, const QString&, const QString&) override {
    fileTitles << title;
    if (files.empty()) return {};
    QString file = files.front();
    files.pop_front();
    return file;
  }
  std::optional<QColor> PickColor(const QColor&) override {
    if (colors.empty()) return std::nullopt;
    std::optional<QColor> color = colors.front();
    colors.pop_front();
    return color;
  }
  void OpenUrl(const QUrl& url) override { opened << url; }
};

/// A folder of fixtures shared by the tests of one program, made on first use.
QDir FixtureDir();

/// A short AVI (MPEG-4 video, `rate` frames per second, 320x240, with `audioStreams` MP3
/// streams), made once per rate and stream count by ffmpeg. Empty when ffmpeg fails.
QString MakeVideo(const QString& rate, int audioStreams = 1, double seconds = 4.0);

/// Writes `text` to `name` in `dir` and returns the path.
QString WriteFile(const QDir& dir, const QString& name, const QByteArray& text);

/// An SRT file with the given entries (each entry one or two lines), one second apiece.
QByteArray SrtText(const QList<QStringList>& entries);

/// Runs a program and returns its standard output (empty on failure).
QByteArray RunProgram(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

}  // namespace ferlin::app::test

// The one seam through which the window program talks to the user in dialogs: message
// boxes, the file and colour pickers, and opening web pages. The window and the About
// window never call QMessageBox, QFileDialog, QColorDialog or QDesktopServices directly,
// so tests can answer every dialog and read every message.
#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace ferlin::app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  /// A plain message box with an OK button. "\r" in `text` starts a new line.
  virtual void ShowMessage(const QString& text) = 0;
  /// An information box with an OK button (the update check's failures and answers).
  virtual void Information(const QString& text) = 0;
  /// A warning box with its own caption (a tool that cannot be started).
  virtual void Warning(const QString& caption, const QString& text) = 0;
  /// A question with Yes and No; true for Yes.
  virtual bool Question(const QString& text) = 0;
  /// An open-file dialog starting at `current`; the chosen path, or empty when cancelled.
  /// `filter` uses Qt's form: "Name (*.a *.b);;Other (*)".
  virtual QString OpenFile(const QString& title, const QString& filter, const QString& current) = 0;
  /// A colour picker starting at `initial`; nullopt when cancelled.
  virtual std::optional<QColor> PickColor(const QColor& initial) = 0;
  /// Opens a web page in the user's browser.
  virtual void OpenUrl(const QUrl& url) = 0;
};

/// The real dialogs, parented to `parent` (may be null).
class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowMessage(const QString& text) override;
  void Information(const QString& text) override;
  void Warning(const QString& caption, const QString& text) override;
  bool Question(const QString& text) override;
  QString OpenFile(const QString& title, const QString& filter, const QString& current) override;
  std::optional<QColor> PickColor(const QColor& initial) override;
  void OpenUrl(const QUrl& url) override;

 private:
  QWidget* parent_;
};

/// A message text as a box shows it: the program's texts separate lines with a lone
/// carriage return, which Qt does not break on.
QString DisplayText(const QString& text);

}  // namespace ferlin::app

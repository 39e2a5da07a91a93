// How a generation run talks to whoever started it. The window implements it with message
// boxes, its caption, its progress bar and its preview; the headless command with the
// terminal; the tests with a recorder.
#pragma once

#include <QString>

namespace ferlin::render {
struct RenderResult;
}

namespace ferlin::job {

/// The icon of a message box.
enum class MessageKind { Information, Warning, Error };

class JobReporter {
 public:
  virtual ~JobReporter() = default;
  /// Shows one message box. A "\r" in `text` starts a new line. An empty caption means the
  /// application's own title.
  virtual void ShowMessage(const QString& text, MessageKind kind = MessageKind::Information,
                           const QString& caption = {}) = 0;
  /// Sets the window's caption.
  virtual void SetCaption(const QString& text) = 0;
  /// Announces the next stage of the run, such as "Track 1: rendering 120 entries" (the
  /// terminal prints it; the window may ignore it).
  virtual void StageStarted(const QString& description) = 0;
  /// The progress bar: its range, then its position within the range.
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgress(int value) = 0;
  /// Shows the bitmap just rendered on the preview frame.
  virtual void ShowPreview(const render::RenderResult&) {}
  /// Lets the window handle its pending events once.
  virtual void PumpEvents() {}
  /// True once the user has asked to stop the run.
  virtual bool IsCancelled() { return false; }
};

}  // namespace ferlin::job

// The check that every line of a track fits the frame, and the re-check after a change of
// font, style, size or outline width.
#pragma once

#include "render/bitmap_renderer.h"
#include "render/track_style.h"
#include "subtitles/subtitle.h"

#include <QString>

#include <string_view>

namespace ferlin::render {

/// A line fits when its measured width (MeasureText, not rounded) is below this.
inline constexpr int kLineWidthLimit = 700;

/// The caption at rest and while a whole track is checked.
inline constexpr std::string_view kCaptionAtRest = "Ferlin By Morvane";
inline constexpr std::string_view kCaptionChecking = "Ferlin By Morvane Checking Subtitle Length...";
/// Shown when every entry of a track fits.
inline constexpr std::string_view kStyleOkMessage = "Subtitle Style Modified/Loaded Successfully";

/// One track as the checks see it. The window implements it with the track's page, its list
/// box, its readiness flag, message boxes, the caption and the preview overlay; the headless
/// command with its fixed style and the terminal.
class TrackView {
 public:
  virtual ~TrackView() = default;
  /// The track's current style, read afresh on every call.
  virtual TrackStyle ReadTrackStyle() = 0;
  /// The track's `TrackReady` flag.
  virtual bool TrackReady() const = 0;
  /// Sets `TrackReady` to true (the checks never clear it).
  virtual void SetTrackReady() = 0;
  /// Removes every item of the track's list box (the subtitle list itself stays loaded).
  virtual void ClearListBox() = 0;
  /// The entry selected in the track's list box: its position + 1, or 0 when none is.
  virtual int SelectedEntry() const = 0;
  /// Height of the preview frame: kPalFrameHeight or kNtscFrameHeight.
  virtual int FrameHeight() const = 0;
  /// Shows one message box. The text may hold "\r", which starts a new line.
  virtual void ShowMessage(const QString& text) = 0;
  /// Sets the main window's caption.
  virtual void SetCaption(const QString& text) = 0;
  /// Shows a rendered preview picture (not saved) over the frame. When the picture could not
  /// be made (`!result.Ok`, a line far too long) its Picture is null: show nothing.
  virtual void ShowPreview(const RenderResult& result) = 0;
};

/// The message for an entry that does not fit: "The string \r" + Line1 + "\r" + Line2 +
/// "\r" + the ending for a track that is ready ("is too long. Please use a smaler font
/// size.") or not ("is too long. Please correct the srt and reload it. You can just use
/// a smaler font size."). The lines are decoded in `charset`.
QString TooLongMessage(std::string_view Line1, std::string_view Line2, std::uint8_t charset, bool trackReady);

/// True when both lines measure narrower than kLineWidthLimit in `style`'s font. Otherwise
/// empties the list box when the track is not ready, shows TooLongMessage and returns false.
bool CheckLineFits(std::string_view Line1, std::string_view Line2, const TrackStyle& style, TrackView& view);

/// Checks the entries of `subtitles` in order, each with the style read afresh, and stops at
/// the first that does not fit. When all fit: SetTrackReady and "Subtitle Style
/// Modified/Loaded Successfully". Returns whether the last entry looked at fitted; a list
/// without entries checks nothing, shows nothing and returns false.
bool CheckTrackStyle(const subtitles::TSubtitle& subtitles, TrackView& view);

/// What the window does when a track's font name, style, size or outline width changes:
/// nothing unless the track is ready; otherwise renders the selected entry as the preview
/// (nothing when no valid entry is selected), sets the caption to kCaptionChecking, runs
/// CheckTrackStyle and sets the caption back to kCaptionAtRest.
void sizechange(const subtitles::TSubtitle& subtitles, TrackView& view);

}  // namespace ferlin::render

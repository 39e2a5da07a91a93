/*
 * Decides whether a track's entry lines fit the frame width and reports the outcome through a
 * TrackView. CheckLineFits measures both lines of one entry. CheckTrackStyle runs it over every
 * entry in order and marks the track ready only when all of them fit. sizechange is the re-check
 * after a style edit: it previews the selected entry, then re-runs the whole check under a
 * temporary caption.
 */
#include "render/line_fit_check.h"

#include "render/charset.h"

namespace ferlin::render {

QString TooLongMessage(std::string_view Line1, std::string_view Line2, std::uint8_t charset, bool trackReady) {
  const QString ending = trackReady
                             ? QStringLiteral("is too long. Please use a smaler font size.")
                             : QStringLiteral("is too long. Please correct the srt and reload it. "
                                              "You can just use a smaler font size.");
  return QStringLiteral("The string \r") + DecodeText(Line1, charset) + QStringLiteral("\r") +
         DecodeText(Line2, charset) + QStringLiteral("\r") + ending;
}

bool CheckLineFits(std::string_view Line1, std::string_view Line2, const TrackStyle& style, TrackView& view) {
  const int width1 = MeasureText(Line1, style).Width;
  const int width2 = MeasureText(Line2, style).Width;
  // Both widths must be strictly below the limit, so a line measuring exactly 700 pixels fails.
  if (width1 < kLineWidthLimit && width2 < kLineWidthLimit) return true;
  // Readiness is read before the list box may be cleared, and it also picks which ending the
  // message gets.
  const bool ready = view.TrackReady();
  // Right after a load the track must not show entries it cannot render.
  if (!ready) view.ClearListBox();
  view.ShowMessage(TooLongMessage(Line1, Line2, style.Charset, ready));
  return false;
}

bool CheckTrackStyle(const subtitles::TSubtitle& subtitles, TrackView& view) {
  bool fits = false;
  // Entries are numbered from 1 to Count(), and the style is read again for each one.
  for (int i = 1; i <= subtitles.Count(); ++i) {
    const subtitles::SubtitleLine entry = subtitles.GetLine(i);
    fits = CheckLineFits(entry.Line1, entry.Line2, view.ReadTrackStyle(), view);
    if (!fits) return false;
  }
  if (!fits) return false;  // no entries: nothing checked, readiness unchanged
  view.SetTrackReady();
  view.ShowMessage(QString::fromLatin1(kStyleOkMessage.data(), static_cast<qsizetype>(kStyleOkMessage.size())));
  return true;
}

void sizechange(const subtitles::TSubtitle& subtitles, TrackView& view) {
  if (!view.TrackReady()) return;
  // The selected entry may not exist (a later load found nothing); then no preview is drawn.
  const int entry = view.SelectedEntry();
  if (entry >= 1 && entry <= subtitles.Count()) {
    const subtitles::SubtitleLine line = subtitles.GetLine(entry);
    view.ShowPreview(
        RenderSubtitleBitmap(line.Line1, line.Line2, view.ReadTrackStyle(), view.FrameHeight(), {}, false, {}));
  }
  view.SetCaption(QString::fromLatin1(kCaptionChecking.data(), static_cast<qsizetype>(kCaptionChecking.size())));
  // The result is not used: the caption returns to rest whether the check passes or stops at the
  // first entry that does not fit.
  CheckTrackStyle(subtitles, view);
  view.SetCaption(QString::fromLatin1(kCaptionAtRest.data(), static_cast<qsizetype>(kCaptionAtRest.size())));
}

}  // namespace ferlin::render

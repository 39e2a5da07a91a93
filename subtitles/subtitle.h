// The subtitle reader: SubRip (.srt) and MicroDVD (.txt, .sub) files turned into a list of
// entries timed in video frames.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferlin::subtitles {

/// One subtitle entry. Every field is 8-bit text taken byte for byte from the file; the
/// bytes are decoded later in the character set chosen for the track. Empty means "no such
/// line". Only Line1 and Line2 are ever shown or rendered; Line3 is kept.
struct SubtitleLine {
  std::string StartFrame;  ///< first frame, decimal text, frame offset already added ("1234", "1234.5")
  std::string EndFrame;    ///< last frame, same form
  std::string Line1;
  std::string Line2;
  std::string Line3;

  bool operator==(const SubtitleLine&) const = default;
};

/// Receives the messages the reader shows to the user (the window shows a message box,
/// the headless command prints to stderr, tests record them).
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  /// Shows one message to the user, for example "Unsupported Subtitle Format !".
  virtual void ShowMessage(const std::string& text) = 0;
};

/// How a load ended.
enum class LoadStatus {
  Loaded,       ///< the format was recognised and the whole file was read
  Unsupported,  ///< not a recognised file; "Unsupported Subtitle Format !" went to the sink, list unchanged
  Failed,       ///< a conversion or read error stopped the load; entries appended before it stay
};

/// The outcome of `TSubtitle::LoadFromFile`.
struct LoadResult {
  LoadStatus Status = LoadStatus::Loaded;
  /// For Failed: the error text for the caller's general error report, for example
  /// "'0x' is not a valid integer value". Empty otherwise.
  std::string Error;

  bool ok() const { return Status == LoadStatus::Loaded; }
};

/// A track's list of entries in file order (no sorting, no merging, duplicates kept),
/// addressed by number from 1.
class TSubtitle {
 public:
  /// Recognises the file's format and appends one entry per subtitle found.
  /// - `path`: the file; its extension decides the format (".SRT"; ".TXT" or ".SUB"),
  ///   compared in upper case, and its first lines confirm it.
  /// - `frameRateText`: the video's frame rate as decimal text with "." as the decimal
  ///   separator (for example "25" or "23.976"); SRT times are multiplied by it.
  /// - `ClearFirst`: empty the list first, only when the format was recognised.
  /// - `frameOffset`: added to every start and end frame; the sum is kept as the shortest
  ///   decimal text with up to 15 significant digits ("1234", "1234.5").
  /// An unrecognised or missing file shows "Unsupported Subtitle Format !" through `sink`
  /// and leaves the list unchanged (status Unsupported). A bad number stops the load with
  /// status Failed and the message "'%s' is not a valid integer value" (a time or frame
  /// field) or "'%s' is not a valid floating point value" (the frame rate); an unreadable
  /// file stops it with a read error. Entries appended before the failure stay.
  /// A UTF-8 byte order mark at the start of the file is skipped; blank lines of a
  /// MicroDVD file are skipped.
  LoadResult LoadFromFile(const std::string& path, const std::string& frameRateText, bool ClearFirst,
                          double frameOffset, MessageSink& sink);

  /// Number of entries.
  int Count() const { return static_cast<int>(lines_.size()); }

  /// A copy of entry `index`, 1-based; valid numbers are 1 to Count().
  /// Throws std::out_of_range for any other number.
  SubtitleLine GetLine(int index) const;

  /// Removes all entries.
  void Clear() { lines_.clear(); }

  /// Appends one entry at the end.
  void AddLine(std::string StartFrame, std::string EndFrame, std::string Line1, std::string Line2,
               std::string Line3);

 private:
  std::vector<SubtitleLine> lines_;
};

/// Removes the first occurrence (only) of each of "<u>", "<b>", "<i>", "<U>", "<B>", "<I>",
/// "</u>", "</b>", "</i>", "</U>", "</B>", "</I>", in that order. Other markup stays.
std::string StripTags(std::string text);

/// Formats a frame number the way entries keep it: the shortest decimal text with up to
/// 15 significant digits, no decimal point for whole numbers ("1234", "1234.5").
std::string FormatFrameNumber(double frame);

}  // namespace ferlin::subtitles

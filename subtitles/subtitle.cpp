#include "subtitles/subtitle.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace ferlin::subtitles {
namespace {

constexpr std::string_view kUnsupported = "Unsupported Subtitle Format !";

// The record the MicroDVD line parser returns: the five fields of an entry.
struct fivestrings {
  std::string StartFrame, EndFrame, Line1, Line2, Line3;
};

// A load stops at the first bad number; the text becomes the caller's error report.
struct ConversionError {
  std::string message;
};

// The file's text lines. A line ends at a line feed, a carriage return followed by a line
// feed, or a carriage return alone (as a text reader on the original platform ends it).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);  // UTF-8 byte order mark
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Reading past the end yields empty lines.
  std::string Next() {
    if (AtEnd()) return {};
    const std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) {
      std::string line(text_.substr(pos_));
      pos_ = text_.size();
      return line;
    }
    std::string line(text_.substr(pos_, end - pos_));
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string UpperExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::string_view SkipLeadingBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// A decimal integer in the range of a 32-bit int: optional leading blanks, optional sign,
// digits, nothing after them.
int ToInteger(std::string_view text) {
  std::string_view s = SkipLeadingBlanks(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || s.front() == '+')
    throw ConversionError{"'" + std::string(text) + "' is not a valid integer value"};
  return value;
}

// The frame rate text as a value with a 64-bit significand ("25", "23.976", "2.997e1").
long double ToFrameRate(std::string_view text) {
  std::string_view s = SkipLeadingBlanks(text);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || s.front() == '+' ||
      !std::isfinite(value))
    throw ConversionError{"'" + std::string(text) + "' is not a valid floating point value"};
  return value;
}

bool HasArrowAt14(std::string_view line) { return line.size() >= 16 && line.substr(13, 3) == "-->"; }

bool IsSrtTimeLine(std::string_view line) { return line.size() >= 29 && HasArrowAt14(line); }

// "HH:MM:SS,mmm" to a frame number. The time is held as a double, as the original kept it,
// and the product with the rate is formed with a 64-bit significand (long double on x86-64)
// and rounded to nearest, ties to even: 00:00:01,060 at 25 fps is just above 26.5 and
// gives 27, 00:00:00,500 gives 12.
long double SrtTimeToFrames(std::string_view time, long double rate) {
  auto field = [&](std::size_t pos, std::size_t len) {
    return pos < time.size() ? time.substr(pos, len) : std::string_view{};
  };
  const long long whole = 3600LL * ToInteger(field(0, 2)) + 60LL * ToInteger(field(3, 2)) + ToInteger(field(6, 2));
  const long double ms = ToInteger(field(9, std::string_view::npos));
  const double seconds = static_cast<double>(static_cast<long double>(whole) + ms * 0.001L);
  return std::nearbyint(rate * static_cast<long double>(seconds));
}

// The text of `rest` before the first `mark`; `rest` keeps what follows the mark. Without
// the mark the whole of `rest` is returned and `found` is false.
std::string_view CutAt(std::string_view& rest, std::string_view mark, bool& found) {
  const std::size_t at = rest.find(mark);
  found = at != std::string_view::npos;
  const std::string_view head = rest.substr(0, at);
  rest = found ? rest.substr(at + mark.size()) : std::string_view{};
  return head;
}

// "{start}{end}text|text|text": everything up to the first "{" is skipped, and Line3 keeps
// any further "|" marks. Style codes in braces after the end frame stay in the text.
fivestrings ParseMicroDvdLine(std::string_view line) {
  fivestrings out;
  bool found = false;
  std::string_view rest = line;
  CutAt(rest, "{", found);
  if (!found) rest = line;
  out.StartFrame = CutAt(rest, "}{", found);
  if (!found) return out;
  out.EndFrame = CutAt(rest, "}", found);
  if (!found) return out;
  out.Line1 = CutAt(rest, "|", found);
  if (!found) return out;
  out.Line2 = CutAt(rest, "|", found);
  if (found) out.Line3 = rest;
  return out;
}

bool IsBlank(std::string_view line) { return SkipLeadingBlanks(line).empty(); }

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot open file \"" + path + "\": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    error = "Cannot read file \"" + path + "\"";
    return std::nullopt;
  }
  return std::move(buffer).str();
}

}  // namespace

std::string StripTags(std::string text) {
  static constexpr std::string_view kTags[] = {"<u>",  "<b>",  "<i>",  "<U>",  "<B>",  "<I>",
                                               "</u>", "</b>", "</i>", "</U>", "</B>", "</I>"};
  for (std::string_view tag : kTags) {
    const std::size_t at = text.find(tag);
    if (at != std::string::npos) text.erase(at, tag.size());
  }
  return text;
}

std::string FormatFrameNumber(double frame) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, frame, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

SubtitleLine TSubtitle::GetLine(int index) const {
  if (index < 1 || index > Count())
    throw std::out_of_range("subtitle entry " + std::to_string(index) + " of " + std::to_string(Count()));
  return lines_[static_cast<std::size_t>(index - 1)];
}

void TSubtitle::AddLine(std::string StartFrame, std::string EndFrame, std::string Line1, std::string Line2,
                        std::string Line3) {
  lines_.push_back({std::move(StartFrame), std::move(EndFrame), std::move(Line1), std::move(Line2),
                    std::move(Line3)});
}

LoadResult TSubtitle::LoadFromFile(const std::string& path, const std::string& frameRateText, bool ClearFirst,
                                   double frameOffset, MessageSink& sink) {
  const std::string ext = UpperExtension(path);
  const bool srtName = ext == ".SRT";
  const bool microDvdName = ext == ".TXT" || ext == ".SUB";
  std::error_code ec;
  if ((!srtName && !microDvdName) || !std::filesystem::is_regular_file(path, ec)) {
    sink.ShowMessage(std::string(kUnsupported));
    return {LoadStatus::Unsupported, {}};
  }
  std::string error;
  const std::optional<std::string> content = ReadWholeFile(path, error);
  if (!content) return {LoadStatus::Failed, error};

  // Format recognition looks at the second line (SRT) or the first character (MicroDVD).
  LineReader probe(*content);
  const std::string first = probe.Next();
  const std::string second = probe.Next();
  const bool isSrt = srtName && HasArrowAt14(second);
  const bool isMicroDvd = microDvdName && first.starts_with('{');
  if (!isSrt && !isMicroDvd) {
    sink.ShowMessage(std::string(kUnsupported));
    return {LoadStatus::Unsupported, {}};
  }
  if (ClearFirst) Clear();

  auto withOffset = [frameOffset](long double frame) {
    return FormatFrameNumber(static_cast<double>(frame) + frameOffset);
  };
  LineReader reader(*content);
  try {
    if (isSrt) {
      std::optional<long double> rate;  // parsed at the first timing line that needs it
      while (!reader.AtEnd()) {
        const std::string line = reader.Next();
        if (!IsSrtTimeLine(line)) continue;
        if (!rate) rate = ToFrameRate(frameRateText);
        const std::string start = withOffset(SrtTimeToFrames(std::string_view(line).substr(0, 12), *rate));
        const std::string end = withOffset(SrtTimeToFrames(std::string_view(line).substr(17, 12), *rate));
        // The three lines after a timing line are consumed whatever they hold.
        std::string text1 = reader.Next();
        std::string text2 = reader.Next();
        std::string text3 = reader.Next();
        if (text1.empty()) text2.clear();
        if (text2.empty()) text3.clear();
        AddLine(start, end, StripTags(std::move(text1)), StripTags(std::move(text2)), StripTags(std::move(text3)));
      }
    } else {
      while (!reader.AtEnd()) {
        const std::string line = reader.Next();
        // A blank line (often the last one) holds no entry; skipping it keeps the entries after it.
        if (IsBlank(line)) continue;
        fivestrings f = ParseMicroDvdLine(line);
        const std::string start = withOffset(ToInteger(f.StartFrame));
        const std::string end = withOffset(ToInteger(f.EndFrame));
        AddLine(start, end, StripTags(std::move(f.Line1)), StripTags(std::move(f.Line2)),
                StripTags(std::move(f.Line3)));
      }
    }
  } catch (const ConversionError& e) {
    return {LoadStatus::Failed, e.message};
  }
  return {LoadStatus::Loaded, {}};
}

}  // namespace ferlin::subtitles

// Fuzzes the subtitle reader (SubRip and MicroDVD). The first byte chooses the file's
// extension, the frame rate, the frame offset and whether the list is emptied first; the
// rest is the file, written to one temporary file per extension for the whole run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "subtitles/subtitle.h"

using namespace ferlin::subtitles;

namespace {

class CountingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override {
    if (text != "Unsupported Subtitle Format !") __builtin_trap();
    ++count;
  }
  int count = 0;
};

// Made once per run and never freed, so that the clean-up at exit can still name it.
const std::string& WorkFolder() {
  static const std::string* const folder = [] {
    char name[] = "/tmp/subtitle_reader_fuzz.XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(WorkFolder(), ec);
    });
    return new std::string(name);
  }();
  return *folder;
}

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// A frame number as the reader keeps it: decimal text of a finite number.
bool IsFrameText(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && value == value && value - value == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".srt", ".txt", ".sub", ".SRT"};
  static const char* const kRates[] = {"25", "23.976", "29.97", "50"};
  const unsigned mode = data[0];
  const std::string path = WorkFolder() + "/input" + kExtensions[mode & 3];
  if (!WriteFile(path, data + 1, size - 1)) std::abort();
  const bool clear_first = (mode >> 4) & 1;
  const double offset = ((mode >> 5) & 1) ? 0.5 : 0.0;

  TSubtitle list;
  list.AddLine("1", "2", "kept", "", "");
  CountingSink sink;
  const LoadResult result = list.LoadFromFile(path, kRates[(mode >> 2) & 3], clear_first, offset, sink);
  switch (result.Status) {
    case LoadStatus::Unsupported:
      if (sink.count != 1 || list.Count() != 1 || !result.Error.empty()) __builtin_trap();
      return 0;
    case LoadStatus::Failed:
      if (sink.count != 0 || result.Error.empty()) __builtin_trap();
      break;
    case LoadStatus::Loaded:
      if (sink.count != 0 || !result.Error.empty()) __builtin_trap();
      break;
  }
  // (A text line made only of a tag is empty after StripTags, so the line after it may
  // not be: no such check on Line1 to Line3.)
  for (int n = clear_first ? 1 : 2; n <= list.Count(); ++n) {
    const SubtitleLine line = list.GetLine(n);
    if (!IsFrameText(line.StartFrame) || !IsFrameText(line.EndFrame)) __builtin_trap();
  }
  if (!clear_first && list.GetLine(1).Line1 != "kept") __builtin_trap();
  return 0;
}

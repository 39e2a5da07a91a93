#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ferlin::converter::testing {

/// A fresh folder under the system's temporary folder, removed again at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    /// The folder's path with a trailing '/'.
    std::string slash() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

/// A picture as colour indices, top row first.
struct IndexImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // width * height, row by row from the top
    std::uint8_t at(int x, int y) const { return indices[std::size_t(y) * width + x]; }
};

IndexImage make_image(int width, int height, const std::function<int(int x, int y)>& index);

/// The picture packed as `decode_bitmap` gives it: bottom row first, two pixels a byte
/// (first in the high half), no filling between rows.
std::vector<std::uint8_t> pack_bottom_up(const IndexImage& image);

/// An uncompressed 4-bit BMP as the renderer writes it: 40-byte information header, a
/// 16-entry colour table (missing entries black), rows bottom-up padded to 4 bytes.
std::vector<std::uint8_t> make_bmp(const IndexImage& image, const std::vector<Rgb>& colours);

/// The four colours our fixtures use unless a test says otherwise.
std::vector<Rgb> default_colours();

/// A timecode file as the generation run writes it, CR LF line ends, a line end after the
/// last list line.
std::string timecode_text(const std::string& standard, const std::vector<std::string>& list);

/// One list line in the millisecond form, numbers zero-padded to three digits.
std::string list_line(const std::string& name, const std::string& start, const std::string& end,
                      int width, int height, int x, int y);

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::string& path, const std::string& text);
std::vector<std::uint8_t> read_file(const std::string& path);
std::string read_text(const std::string& path);

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::string text_at(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length);

/// Runs a command line through /bin/sh, giving its exit status and standard output. The
/// tests build every command from their own paths, quoted with `shell_quote`.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult run_command(const std::string& command);
std::string shell_quote(const std::string& text);

/// Splits text at line ends (LF, with an optional CR before it).
std::vector<std::string> split_lines(const std::string& text);

}  // namespace ferlin::converter::testing

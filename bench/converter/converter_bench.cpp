// Converts a track of 5,000 typical two-line subtitle bitmaps (about 600 x 70 pixels) and
// reports the time as a ratio to the input/output floor measured in the same iteration:
// reading every bitmap file and writing as many bytes as the conversion writes. Beside it,
// what writing the run's log lines one write(2) each takes, which the converter must do
// too. Also the encoder's throughput in megapixels per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap_input.h"
#include "converter_main.h"
#include "xsub_encoder.h"

namespace {

using namespace ferlin::converter;
namespace fs = std::filesystem;

constexpr int kEntries = 5000;
constexpr int kVariants = 64;

// A picture that looks like two lines of outlined text: glyph boxes of strokes in the text
// colour (2) with a one-pixel outline (1) on a transparent background (0).
std::vector<std::uint8_t> text_like_indices(int width, int height, std::mt19937& random) {
    std::vector<std::uint8_t> text(std::size_t(width) * height, 0);
    auto set = [&](int x, int y, std::uint8_t v) {
        if (x >= 0 && x < width && y >= 0 && y < height) text[std::size_t(y) * width + x] = v;
    };
    const int line_height = height / 2;
    for (int line = 0; line < 2; ++line) {
        const int top = line * line_height + 5;
        int x = 8 + int(random() % 20);
        while (x < width - 24) {
            const int glyph = 8 + int(random() % 8);
            if (random() % 6 != 0) {
                // Two or three strokes per glyph, vertical or horizontal, 2 pixels thick.
                const int strokes = 2 + int(random() % 2);
                for (int s = 0; s < strokes; ++s) {
                    if (random() % 2) {
                        const int sx = x + int(random() % std::uint32_t(glyph - 2));
                        for (int y = top; y < top + line_height - 10; ++y)
                            for (int t = 0; t < 2; ++t) set(sx + t, y, 2);
                    } else {
                        const int sy = top + int(random() % std::uint32_t(line_height - 12));
                        for (int xx = x; xx < x + glyph; ++xx)
                            for (int t = 0; t < 2; ++t) set(xx, sy + t, 2);
                    }
                }
            }
            x += glyph + 2;
        }
    }
    // The outline: transparent pixels next to text.
    std::vector<std::uint8_t> out = text;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (text[std::size_t(y) * width + x] != 0) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && nx < width && ny >= 0 && ny < height && text[std::size_t(ny) * width + nx] == 2)
                        out[std::size_t(y) * width + x] = 1;
                }
        }
    return out;
}

std::vector<std::uint8_t> bmp_file(int width, int height, const std::vector<std::uint8_t>& indices) {
    const std::size_t stride = (std::size_t(width) + 7) / 8 * 4;
    const std::uint32_t offset = 14 + 40 + 64;
    std::vector<std::uint8_t> b(offset + stride * height, 0);
    auto put32 = [&](std::size_t o, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[o + i] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, std::uint32_t(b.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    b[26] = 1;
    b[28] = 4;
    put32(46, 16);
    const std::uint8_t colours[4][4] = {{255, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {0, 255, 255, 0}};
    std::memcpy(&b[54], colours, 16);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &b[offset + std::size_t(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x)
            row[x / 2] |= (x % 2) ? indices[std::size_t(y) * width + x] : std::uint8_t(indices[std::size_t(y) * width + x] << 4);
    }
    return b;
}

struct Track {
    fs::path dir;
    std::vector<std::string> bitmaps;
    std::vector<DecodedBitmap> decoded;  // one per variant
    std::uint64_t pixels_per_track = 0;

    Track() {
        dir = fs::temp_directory_path() / ("ferlin-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        std::mt19937 random(1234);
        std::vector<std::vector<std::uint8_t>> files;
        for (int v = 0; v < kVariants; ++v) {
            const int width = 560 + int(random() % 81);
            const int height = 66 + int(random() % 9);
            files.push_back(bmp_file(width, height, text_like_indices(width, height, random)));
            std::string error;
            decoded.push_back(*decode_bitmap(files.back().data(), files.back().size(), error));
        }
        std::ostringstream list;
        list << "# PHILIPS SVCD DESIGNER 1.5 - 2.0 SUBTITLES FILE\r\n# GENERATED BY Ferlin\r\n[HEADER]\r\n"
                "TITLE\r\nFRAMERATE\tPAL\r\nDROPFRAME\tNO\r\nCONTRAST\t(0 15 15 15)\r\nCOLOR\t\t(0 1 2 3)\r\n\r\n"
                "[PALETTE]\r\n0 (0, 0, 255)\r\n1 (0, 0, 0)\r\n2 (255, 255, 255)\r\n3 (255, 255, 0)\r\n\r\n[LIST]\r\n";
        for (int i = 1; i <= kEntries; ++i) {
            const DecodedBitmap& d = decoded[std::size_t(i % kVariants)];
            const std::vector<std::uint8_t>& file = files[std::size_t(i % kVariants)];
            char name[32];
            std::snprintf(name, sizeof name, "Converted%05d.bmp", i);
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            bitmaps.push_back((dir / name).string());
            pixels_per_track += std::uint64_t(d.width) * std::uint64_t(d.height);
            const int ms = i * 2000;
            char line[128];
            std::snprintf(line, sizeof line, "%s %02d:%02d:%02d.%03d %02d:%02d:%02d:%03d %03d %03d %03d %03d\r\n", name,
                          ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, (ms + 1500) / 3600000,
                          (ms + 1500) / 60000 % 60, (ms + 1500) / 1000 % 60, (ms + 1500) % 1000, d.width, d.height,
                          (720 - d.width) / 2, 576 - 40 - d.height);
            list << line;
        }
        std::ofstream(dir / "t.sub", std::ios::binary) << list.str();
    }
    ~Track() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Track& track() {
    static Track t;
    return t;
}

// The floor: every bitmap read whole, and `output_bytes` written to a new file.
void io_floor(const Track& t, std::uintmax_t output_bytes) {
    std::vector<char> buffer;
    for (const std::string& path : t.bitmaps) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        buffer.resize(std::size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
    const fs::path out = t.dir / "floor.out";
    fs::remove(out);
    std::FILE* f = std::fopen(out.string().c_str(), "wb");
    std::vector<char> block(1 << 16, 'x');
    for (std::uintmax_t left = output_bytes; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uintmax_t>(left, block.size()));
        std::fwrite(block.data(), 1, n, f);
        left -= n;
    }
    std::fclose(f);
}

// What the log alone costs: the run's log lines written as the converter must write them,
// each handed to the system at once with its own write(2).
void log_floor(const Track& t, const std::vector<std::string>& lines) {
    const std::string path = (t.dir / "floor.log").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    for (const std::string& line : lines) benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::close(fd);
}

std::vector<std::string> log_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConvertTrackVsIoFloor(benchmark::State& state) {
    Track& t = track();
    const std::string output = (t.dir / "t.xsub").string();
    const std::string log = (t.dir / "vantrex.log").string();
    const std::vector<std::string> args = {(t.dir / "t.sub").string(), output, t.dir.string() + "/"};
    std::ostringstream sink;
    if (run_converter(args, sink, log) != 0) {
        state.SkipWithError("conversion failed");
        return;
    }
    const std::uintmax_t output_bytes = fs::file_size(output);
    const std::vector<std::string> lines = log_lines(log);
    io_floor(t, output_bytes);  // warm the page cache for both sides
    double floor_seconds = 0, convert_seconds = 0, log_seconds = 0;
    bool floor_first = true;
    for (auto _ : state) {
        // Each side goes first every other time: neither always meets the other's
        // writeback or the page cache as the other left it.
        double convert = 0;
        for (int side = 0; side < 2; ++side) {
            const auto start = std::chrono::steady_clock::now();
            if ((side == 0) == floor_first) {
                io_floor(t, output_bytes);
                floor_seconds += seconds_since(start);
            } else {
                sink.str("");
                run_converter(args, sink, log);
                convert = seconds_since(start);
            }
        }
        floor_first = !floor_first;
        const auto start = std::chrono::steady_clock::now();
        log_floor(t, lines);
        log_seconds += seconds_since(start);
        convert_seconds += convert;
        state.SetIterationTime(convert);
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = 1000 * floor_seconds / n;
    state.counters["convert_ms"] = 1000 * convert_seconds / n;
    state.counters["ratio_to_io_floor"] = convert_seconds / floor_seconds;
    // The log must reach the system line by line; this shows what part of the ratio that
    // alone takes, and how near the rest of the run comes to the floor.
    state.counters["log_lines_ms"] = 1000 * log_seconds / n;
    state.counters["ratio_to_io_and_log_floor"] = convert_seconds / (floor_seconds + log_seconds);
    state.counters["output_MB"] = double(output_bytes) / 1e6;
}
BENCHMARK(BM_ConvertTrackVsIoFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The encoder as the converter runs it: rows straight from the bitmap file's bytes into a
// packet buffer kept from one picture to the next.
void BM_EncodeXsubFromBitmapFile(benchmark::State& state) {
    const Track& t = track();
    std::vector<std::vector<std::uint8_t>> files;
    for (int v = 0; v < kVariants; ++v) files.push_back(*load_file(t.bitmaps[std::size_t(v)]));
    std::vector<std::uint8_t> out(xsub_rle_capacity(kMaxBitmapWidth, 100));
    std::uint64_t pixels = 0;
    for (auto _ : state) {
        for (const auto& f : files) {
            BitmapRows rows;
            std::string error;
            rows.open(f.data(), f.size(), error);
            std::uint16_t second_field_offset = 0;
            benchmark::DoNotOptimize(encode_xsub_fields(rows, std::size_t(rows.width()), std::size_t(rows.height()),
                                                        out.data(), second_field_offset));
            pixels += std::uint64_t(rows.width()) * std::uint64_t(rows.height());
        }
    }
    state.counters["Mpx_per_s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeXsubFromBitmapFile)->Unit(benchmark::kMillisecond);

void BM_EncodeXsubRle(benchmark::State& state) {
    const Track& t = track();
    std::uint64_t pixels = 0;
    for (auto _ : state) {
        for (const DecodedBitmap& d : t.decoded) {
            auto rle = encode_xsub_rle(d.pixels.data(), d.pixels.size(), d.width, d.height);
            benchmark::DoNotOptimize(rle);
            pixels += std::uint64_t(d.width) * std::uint64_t(d.height);
        }
    }
    state.counters["Mpx_per_s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeXsubRle)->Unit(benchmark::kMillisecond);

void BM_DecodeBitmap(benchmark::State& state) {
    const Track& t = track();
    std::vector<std::vector<std::uint8_t>> files;
    for (int v = 0; v < kVariants; ++v) files.push_back(*load_file(t.bitmaps[std::size_t(v)]));
    std::uint64_t pixels = 0;
    for (auto _ : state) {
        for (const auto& f : files) {
            std::string error;
            auto d = decode_bitmap(f.data(), f.size(), error);
            benchmark::DoNotOptimize(d);
            pixels += std::uint64_t(d->width) * std::uint64_t(d->height);
        }
    }
    state.counters["Mpx_per_s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Times divxmux on a large source against the baselines of the same run: copying the
// file with `cp` (the floor; it copies inside the kernel with copy_file_range, which no
// remuxer that reads packets into its own memory can do), copying it through user memory
// with `dd bs=1M` (1 MiB read(2) and write(2) calls: the floor for such a program) and
// FFmpeg's own stream copy (`ffmpeg -map 0 -c copy`, the peer). Prints the times and the
// ratios, on the clock and on the processor, and beside them `divxmux --help`: loading
// the FFmpeg libraries and nothing more.
//
// Fair to all: every program reads the same source, which a first untimed round leaves
// in the page cache; every output goes to the same folder and is removed before the next
// program runs; nobody syncs, and the dirty pages of one run are written out before the
// next starts, outside the time. MUXER_BENCH_KEEP=1 keeps the work folder (the source,
// the tracks and divxmux's command line) for profiling.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "avi_output.h"
#include "xsub_packet.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 7;
constexpr double kSeconds = 32;  // of noisy video at the lowest quantiser: over 250 MB

// How long a run took: on the clock, and on the processor (user and system time of the
// program). The processor time is the steadier one on a shared machine, where the
// clock also counts the moments a run waits for a processor.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Runs a program with its arguments (no shell), its output thrown away, and times it.
// The dirty pages of the run before are written out first, outside the time, so that
// no run pays for another's writing.
Timing run_timed(const std::vector<std::string>& args)
{
    sync();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "muxer_bench: " << args[0] << " failed\n";
        std::exit(1);
    }
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {std::chrono::duration<double>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// An XSUB AVI of one picture every two seconds, as divxmux's subtitle input.
void make_track(const std::string& path, int number)
{
    muxer::AviOutput out;
    std::string error;
    if (!out.open(path, &error) ||
        out.add_xsub_stream("sub", "", 720, 576, &error) < 0 || !out.start(&error)) {
        std::cerr << "muxer_bench: " << error << "\n";
        std::exit(1);
    }
    muxer::IndexedBitmap bitmap;
    bitmap.width = 400;
    bitmap.height = 60;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            bitmap.pixels.push_back(static_cast<uint8_t>((x / 7 + y / 5 + number) % 4));
    for (int64_t t = 500; t < kSeconds * 1000; t += 2000) {
        muxer::SubtitlePacket packet;
        packet.start_ms = t;
        packet.end_ms = t + 1500;
        packet.data = muxer::make_xsub_packet(t, t + 1500, 160, 480 - 70 * number, bitmap,
                                              {0x000000, 0xFFFFFF, 0xFF0000, 0xFFFF00});
        if (!out.write_subtitle(0, packet, &error)) {
            std::cerr << "muxer_bench: " << error << "\n";
            std::exit(1);
        }
    }
    if (!out.finish(&error)) {
        std::cerr << "muxer_bench: " << error << "\n";
        std::exit(1);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One timed program, with its output (removed after each run, before anything else
// runs) and its times of each round.
struct Program {
    std::string label;
    std::vector<std::string> args;
    std::string output;
    std::vector<double> wall = {};
    std::vector<double> cpu = {};

    void run()
    {
        const Timing t = run_timed(args);
        if (!output.empty())
            fs::remove(output);
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
};

// The ratio of two series in each round, so that a slow moment of the machine weighs on
// both sides of a ratio alike: its median and its range.
std::string ratio_text(const std::vector<double>& ours, const std::vector<double>& base)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i)
        ratios.push_back(ours[i] / base[i]);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    char text[64];
    std::snprintf(text, sizeof text, "%5.2f (%.2f-%.2f)", median(ratios), *low, *high);
    return text;
}

std::vector<double> minus(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> d;
    for (size_t i = 0; i < a.size(); ++i)
        d.push_back(a[i] - b[i]);
    return d;
}

}  // namespace

int main()
{
    const fs::path work = MUXER_BENCH_WORK_ROOT;
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string source = (work / "source.avi").string();
    const std::string seconds = std::to_string(kSeconds);
    std::cout << "muxer_bench: making the source (" << kSeconds << " s of noisy PAL video)...\n"
              << std::flush;
    run_timed({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               "testsrc2=size=720x576:rate=25:duration=" + seconds + ",noise=alls=24:allf=t",
               "-f", "lavfi", "-i", "sine=frequency=440:duration=" + seconds, "-f", "lavfi", "-i",
               "sine=frequency=660:duration=" + seconds, "-map", "0", "-map", "1", "-map", "2",
               "-c:v", "mpeg4", "-vtag", "DX50", "-q:v", "1", "-c:a:0", "libmp3lame", "-c:a:1",
               "ac3", source});
    std::vector<std::string> tracks;
    for (int n = 1; n <= 3; ++n) {
        tracks.push_back((work / ("track" + std::to_string(n) + ".avi")).string());
        make_track(tracks.back(), n);
    }
    const double megabytes = static_cast<double>(fs::file_size(source)) / 1e6;

    const std::string copy = (work / "copy.avi").string();
    const std::string peer = (work / "peer.avi").string();
    const std::string ours = (work / "ferlin.divx").string();
    std::vector<std::string> mux = {DIVXMUX_PATH, "-v", source, "-a", "#1", source, "-a", "#2", source};
    for (size_t n = 0; n < tracks.size(); ++n)
        mux.insert(mux.end(), {"-s", "(Subtitle", "-", std::string("e") + char('a' + n) + ";02)", tracks[n]});
    mux.insert(mux.end(), {"-o", ours});

    Program cp{"cp (in-kernel copy)", {"cp", source, copy}, copy};
    Program dd{"dd bs=1M (user copy)", {"dd", "if=" + source, "of=" + copy, "bs=1M", "status=none"}, copy};
    Program peer_run{"ffmpeg -map 0 -c copy",
                     {"ffmpeg", "-v", "error", "-y", "-i", source, "-map", "0", "-c", "copy", peer},
                     peer};
    Program divxmux{"divxmux", mux, ours};
    Program startup{"divxmux --help", {DIVXMUX_PATH, "--help"}, ""};
    Program* const programs[] = {&cp, &dd, &peer_run, &divxmux, &startup};

    // One untimed round: the source and every program in the page cache.
    for (Program* p : programs)
        p->run();
    for (Program* p : programs) {
        p->wall.clear();
        p->cpu.clear();
    }
    for (int run = 0; run < kRuns; ++run) {
        // All in turn, so that a slow moment of the shared machine hits all alike.
        for (Program* p : programs)
            p->run();
    }

    std::printf("source: %.1f MB, 2 audio streams, 3 subtitle tracks; median of %d runs\n",
                megabytes, kRuns);
    std::printf("%-24s %9s %9s\n", "", "clock", "processor");
    for (const Program* p : programs)
        std::printf("%-24s %7.3f s %7.3f s\n", p->label.c_str(), median(p->wall), median(p->cpu));
    std::printf("(divxmux --help loads the FFmpeg libraries and does nothing else: the part of\n"
                " divxmux's time that no change inside it can cut)\n\n");
    std::printf("ratios per round: median (lowest-highest)\n");
    std::printf("%-24s %-19s %-19s\n", "", "clock", "processor");
    struct Ratio {
        const char* label;
        std::vector<double> ours_wall, ours_cpu;
        const Program& base;
        const char* goal;
    };
    const Ratio ratios[] = {
        {"divxmux / cp", divxmux.wall, divxmux.cpu, cp, "goal: at most 1.2"},
        {"divxmux / ffmpeg copy", divxmux.wall, divxmux.cpu, peer_run, "goal: at most 1.0"},
        {"divxmux / dd bs=1M", divxmux.wall, divxmux.cpu, dd, ""},
        {"dd bs=1M / cp", dd.wall, dd.cpu, cp, ""},
        {"divxmux --help / cp", startup.wall, startup.cpu, cp, ""},
        {"(divxmux - --help) / dd", minus(divxmux.wall, startup.wall),
         minus(divxmux.cpu, startup.cpu), dd, ""},
    };
    for (const Ratio& r : ratios)
        std::printf("%-24s %-19s %-19s %s\n", r.label, ratio_text(r.ours_wall, r.base.wall).c_str(),
                    ratio_text(r.ours_cpu, r.base.cpu).c_str(), r.goal);
    if (const char* keep = std::getenv("MUXER_BENCH_KEEP"); keep != nullptr && *keep == '1') {
        std::ofstream line(work / "divxmux-command.txt");
        for (const std::string& word : mux)
            line << word << "\n";
        std::printf("work folder kept: %s\n", work.c_str());
        return 0;
    }
    fs::remove_all(work);
    return 0;
}

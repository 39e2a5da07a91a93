/*
 * Keeps the output under a hidden temporary name beside its final one until it is complete. create
 * makes the temporary file with mkstemp and records its path for the signal handler, commit
 * renames it into place, and discard removes it; both clear the recorded path. On SIGINT, SIGTERM
 * or SIGHUP, the handler unlinks any recorded file, then restores the default action and raises
 * the signal again, so the process still ends by that signal.
 */
#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace muxer {

namespace {

// The temporary file of the current run, for the signal handler (one output per run).
char g_temp_path[PATH_MAX] = {};

// A path too long for the buffer leaves it empty, so the handler then removes nothing rather than
// a cut-off name.
void set_signal_path(const std::string& path)
{
    if (path.size() < sizeof g_temp_path) {
        std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
    } else {
        g_temp_path[0] = '\0';
    }
}

// Works only from the fixed buffer and calls only unlink, signal and raise.
extern "C" void remove_and_end(int signal_number)
{
    if (g_temp_path[0] != '\0')
        unlink(g_temp_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

PendingOutput::~PendingOutput() { discard(); }

bool PendingOutput::create(const std::string& final_path, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(final_path);
    if (target.filename().empty() || fs::is_directory(target, ec)) {
        *error = "the output \"" + final_path + "\" names a folder, not a file";
        return false;
    }
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // For example, "out/movie.avi" gives "out/.movie.avi.divxmux-XXXXXX", whose X's mkstemp
    // replaces.
    std::string pattern = (folder / ("." + target.filename().string() + ".divxmux-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot write in the output folder \"" + folder.string() +
                 "\": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    final_path_ = final_path;
    temp_path_ = pattern;
    set_signal_path(temp_path_);
    return true;
}

bool PendingOutput::commit(std::string* error)
{
    if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        *error = "cannot rename the finished output to \"" + final_path_ +
                 "\": " + std::strerror(errno);
        discard();
        return false;
    }
    set_signal_path("");
    temp_path_.clear();
    return true;
}

void PendingOutput::discard()
{
    if (temp_path_.empty())
        return;
    // The path is cleared for the handler before the unlink.
    set_signal_path("");
    unlink(temp_path_.c_str());
    temp_path_.clear();
}

void remove_pending_output_on_signal()
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal_number, remove_and_end);
}

}  // namespace muxer

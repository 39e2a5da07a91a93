/*
 * Writes the log through a raw file descriptor. Each line goes out with CR LF added, and a short
 * or interrupted write is retried until the whole line is written or a write fails.
 */
#include "converter_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ferlin::converter {

FileLog::~FileLog() { close(); }

bool FileLog::create(const std::string& path) {
    // Closing first lets one FileLog be created again without leaking its earlier descriptor.
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

void FileLog::line(std::string_view text) {
    if (fd_ < 0) return;
    line_.assign(text);
    line_.append("\r\n");
    for (std::size_t done = 0; done < line_.size();) {
        const ssize_t n = ::write(fd_, line_.data() + done, line_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a log that cannot be written does not stop the run
        done += std::size_t(n);
    }
}

void FileLog::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace ferlin::converter

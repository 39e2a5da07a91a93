#include "file_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
}

#include "av_error.h"

namespace muxer {

namespace {

// The buffer of the AVIOContext itself, for the few bytes the writer puts down one by
// one (tags, sizes, headers).
constexpr int kContextBuffer = 64 * 1024;
// Writes at least this long are handed to the kernel from the caller's memory.
constexpr size_t kDirectWrite = 64 * 1024;
// Small writes are gathered up to this much before they go out on their own.
constexpr size_t kHeldLimit = 1024 * 1024;

// Writes both pieces at `offset`, going on after partial writes. Returns 0 or an errno.
int write_fully(int fd, int64_t offset, const uint8_t* first, size_t first_size,
                const uint8_t* second, size_t second_size)
{
    iovec pieces[2] = {{const_cast<uint8_t*>(first), first_size},
                       {const_cast<uint8_t*>(second), second_size}};
    iovec* next = pieces;
    int count = 2;
    while (count > 0) {
        if (next->iov_len == 0) {
            ++next;
            --count;
            continue;
        }
        const ssize_t written = pwritev(fd, next, count, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        offset += written;
        for (size_t left = static_cast<size_t>(written); left > 0;) {
            const size_t used = std::min(left, next->iov_len);
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + used;
            next->iov_len -= used;
            left -= used;
            if (next->iov_len == 0) {
                ++next;
                --count;
            }
        }
    }
    return 0;
}

}  // namespace

FileSink::~FileSink()
{
    if (context_ != nullptr) {
        av_freep(&context_->buffer);
        avio_context_free(&context_);
    }
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileSink::open(const std::string& path, std::string* error)
{
    // No O_TRUNC: the output usually exists already, made empty beside its final name,
    // and ext4 takes a truncated file for one rewritten in place: when it is closed, it
    // pushes every page of it to the disk before close returns (auto_da_alloc).
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    struct stat info{};
    if (fd_ < 0 || fstat(fd_, &info) != 0 || (info.st_size > 0 && ftruncate(fd_, 0) != 0)) {
        *error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kContextBuffer));
    if (buffer != nullptr)
        context_ = avio_alloc_context(buffer, kContextBuffer, 1, this, nullptr, write_packet, seek);
    if (context_ == nullptr) {
        av_free(buffer);
        *error = "out of memory";
        return false;
    }
    // Large writes reach write_packet without a copy into the context's buffer.
    context_->direct = 1;
    held_.reserve(kHeldLimit + kDirectWrite);
    return true;
}

int FileSink::write_packet(void* opaque, WriteData data, int size)
{
    return static_cast<FileSink*>(opaque)->write(data, static_cast<size_t>(size));
}

int FileSink::write(const uint8_t* data, size_t size)
{
    if (size < kDirectWrite) {
        held_.insert(held_.end(), data, data + size);
        position_ += static_cast<int64_t>(size);
        end_ = std::max(end_, position_);
        if (held_.size() >= kHeldLimit) {
            const int ret = write_held(nullptr, 0);
            if (ret < 0)
                return ret;
        }
        return static_cast<int>(size);
    }
    const int ret = write_held(data, size);
    return ret < 0 ? ret : static_cast<int>(size);
}

// Writes the gathered bytes, then `size` bytes of `data` after them.
int FileSink::write_held(const uint8_t* data, size_t size)
{
    const int64_t start = position_ - static_cast<int64_t>(held_.size());
    const int err = write_fully(fd_, start, held_.data(), held_.size(), data, size);
    if (err != 0)
        return AVERROR(err);
    held_.clear();
    position_ += static_cast<int64_t>(size);
    end_ = std::max(end_, position_);
    return 0;
}

int64_t FileSink::seek(void* opaque, int64_t offset, int whence)
{
    auto* sink = static_cast<FileSink*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return sink->end_;
    int64_t target;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = sink->position_ + offset; break;
    case SEEK_END: target = sink->end_ + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    if (!sink->held_.empty()) {
        const int ret = sink->write_held(nullptr, 0);
        if (ret < 0)
            return ret;
    }
    sink->position_ = target;
    return target;
}

bool FileSink::close(std::string* error)
{
    avio_flush(context_);
    int ret = context_->error;
    if (ret >= 0 && !held_.empty())
        ret = write_held(nullptr, 0);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && ret >= 0)
        ret = AVERROR(errno);
    if (ret < 0) {
        *error = "cannot write to the output: " + av_error_text(ret);
        return false;
    }
    return true;
}

}  // namespace muxer

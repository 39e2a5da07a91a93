#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferlin::converter {

/// Where the converter writes its progress log, one line at a time.
class LogSink {
public:
    virtual ~LogSink() = default;
    /// Appends one line; the sink adds the line end.
    virtual void line(std::string_view text) = 0;
};

/// The log file "vantrex.log": 8-bit text, CR LF line ends, every line handed to the system
/// at once, in one write with its line end, so that a run that stops leaves every line
/// written so far.
class FileLog : public LogSink {
public:
    FileLog() = default;
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;
    ~FileLog() override;

    /// Creates the file empty, replacing an earlier one. False when it cannot be created.
    bool create(const std::string& path);
    void line(std::string_view text) override;
    void close();

private:
    int fd_ = -1;
    std::string line_;  // the line being written with its line end, kept for its memory
};

/// Keeps the lines in memory (tests, fuzzing, benchmarks).
class MemoryLog : public LogSink {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

/// Swallows every line.
class NullLog : public LogSink {
public:
    void line(std::string_view) override {}
};

}  // namespace ferlin::converter

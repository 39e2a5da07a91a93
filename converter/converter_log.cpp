#include "converter_log.h"

namespace ferlin::converter {

FileLog::~FileLog() { close(); }

bool FileLog::create(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

void FileLog::line(std::string_view text) {
    if (!file_) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputs("\r\n", file_);
    std::fflush(file_);
}

void FileLog::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace ferlin::converter

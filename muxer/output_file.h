#pragma once

#include <string>

namespace muxer {

/// The output file while it is written: a hidden temporary file in the output's folder,
/// renamed to the output's name only when complete. Until then the output's name is
/// untouched, so an earlier file there survives every failure. A PendingOutput that is
/// neither committed nor discarded removes its temporary file when it goes.
class PendingOutput {
public:
    PendingOutput() = default;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput();

    /// Makes the temporary file beside `final_path`. Fails when the folder cannot be
    /// written or `final_path` names a folder.
    bool create(const std::string& final_path, std::string* error);

    const std::string& temp_path() const { return temp_path_; }

    /// Renames the temporary file to the final name, replacing any file there.
    bool commit(std::string* error);

    /// Removes the temporary file.
    void discard();

private:
    std::string final_path_;
    std::string temp_path_;
};

/// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of the pending output
/// before the program ends, so that an interrupted run leaves nothing behind.
void remove_pending_output_on_signal();

}  // namespace muxer

// divxmux: copies an AVI's video and audio and adds XSUB subtitle tracks, from an XSUB
// AVI or a VobSub pair, into a new AVI.

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "command_line.h"
#include "mux_run.h"
#include "output_file.h"

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        std::cout << muxer::usage_text();
        return muxer::kExitOk;
    }
    // A whole muxer line given as one argument is split the way the line was meant to
    // be split; its first word is then the muxer's own path unless it is an option.
    if (words.size() == 1) {
        words = muxer::split_command_line(words[0]);
        if (!words.empty() && !words[0].empty() && words[0][0] != '-')
            words.erase(words.begin());
    }
    muxer::MuxCommand command;
    std::string error;
    if (!muxer::parse_mux_command(words, &command, &error)) {
        std::cerr << "divxmux: " << error << "\n" << muxer::usage_text();
        return muxer::kExitUsage;
    }
    av_log_set_level(AV_LOG_ERROR);
    muxer::remove_pending_output_on_signal();
    // Progress lines are only information: a reader that goes away must not end the mux.
    std::signal(SIGPIPE, SIG_IGN);
    return muxer::run_mux(command, std::cout, std::cerr);
}

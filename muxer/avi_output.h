#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "file_sink.h"
#include "subtitle_track.h"

namespace muxer {

/// The AVI file being written, through libavformat's AVI muxer (which goes on in
/// OpenDML RIFF-AVIX parts past its 1 GB limit). Packets are written in the order they
/// are given: the caller keeps the source's interleave.
class AviOutput {
public:
    AviOutput() = default;
    AviOutput(const AviOutput&) = delete;
    AviOutput& operator=(const AviOutput&) = delete;
    ~AviOutput();

    /// Opens `path` for writing.
    bool open(const std::string& path, std::string* error);

    /// Adds a stream that copies `source` unchanged: codec, tag, time base.
    /// Returns its index, or -1 with a reason in *error.
    int add_copy_of(const AVStream* source, std::string* error);

    /// Adds an XSUB ("DXSB") subtitle stream for a frame of width x height, with its
    /// title and language. Returns its index, or -1.
    int add_xsub_stream(const std::string& title, const std::string& language, int width,
                        int height, std::string* error);

    /// Writes the file header; call once every stream is added.
    bool start(std::string* error);

    /// Writes one packet of a copied stream; its times are in `source_time_base`.
    bool write_copied(AVPacket* packet, AVRational source_time_base, int index,
                      std::string* error);

    /// Writes one XSUB packet, placed at its start time.
    bool write_subtitle(int index, const SubtitlePacket& subtitle, std::string* error);

    /// Writes the index and the final header, closes the file and puts each subtitle
    /// stream's language into its stream header.
    bool finish(std::string* error);

private:
    FileSink sink_;  ///< the file; outlives context_, which writes through it
    AVFormatContext* context_ = nullptr;
    std::string path_;
    std::vector<uint16_t> languages_;  ///< Windows language id per stream, 0 for none
    bool header_written_ = false;
};

}  // namespace muxer

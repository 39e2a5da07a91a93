#pragma once

#include <string>

#include "subtitle_track.h"

namespace muxer {

/// True when the file begins like a RIFF AVI file.
bool looks_like_avi(const std::string& path);

/// Reads every packet of the first XSUB stream of an AVI file, such as the converter
/// writes. The times come from each packet's own timestamp text, since the converter's
/// stream header carries no rate. Returns false with a reason in *error when the file
/// cannot be read, has no XSUB stream, or holds a packet that is not an XSUB packet.
bool read_xsub_avi(const std::string& path, SubtitleTrack* track, std::string* error);

}  // namespace muxer

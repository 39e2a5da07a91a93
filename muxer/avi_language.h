#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace muxer {

/// The Windows language id (primary language, default sub-language) of a two-letter
/// ISO 639-1 code, as an AVI stream header's wLanguage field holds it; 0 when unknown.
uint16_t windows_language_id(std::string_view code);

/// Writes each stream's language id into the wLanguage field of its "strh" header in
/// the finished AVI at `path`; `ids` has one entry per stream, 0 leaving it as it is.
bool write_stream_languages(const std::string& path, const std::vector<uint16_t>& ids,
                            std::string* error);

}  // namespace muxer

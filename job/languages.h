// The language list of the track pages: the code of the chosen entry names the track in the
// output file.
#pragma once

#include <array>
#include <string_view>

namespace ferlin::job {

/// The 136 entries of a track's language list, in the page's order: a two-letter code, a
/// blank and the language's name (three entries carry a TAB and two more letters).
extern const std::array<std::string_view, 136> kLanguages;

/// Position of "en ENGLISH", the default entry.
inline constexpr int kDefaultLanguageIndex = 29;

/// The language code of a list entry: its first two characters (fewer when it is shorter).
std::string_view LanguageCode(std::string_view entry);

/// The entry of kLanguages whose code is `code` (exact, lower case); empty when none is.
std::string_view LanguageEntryForCode(std::string_view code);

}  // namespace ferlin::job

// The timecode file a generation run writes for each text track: a Philips SVCD-Designer
// subtitle list that the converter reads by fixed character columns.
#pragma once

#include "render/track_style.h"

#include <optional>
#include <string>
#include <string_view>

namespace ferlin::job {

/// A frame number (decimal text, as a subtitle list keeps it) as a time at `frameRate`:
/// "0" + hours, ":", two-digit minutes, ":", two-digit seconds, `separator`, three-digit
/// milliseconds; every step truncates. Hours always get a "0" in front (9 gives "09",
/// 10 gives "010"). Nullopt when the rate is 0 or the text is no number.
std::optional<std::string> FramesToTimecode(std::string_view frames, std::string_view separator, double frameRate);

/// True when `text` is a time the converter can read: exactly HH:MM:SS, one separator
/// character and three digits of milliseconds (twelve characters, hours below 10).
bool FitsTimecodeColumns(std::string_view text);

/// An entry number as it names its bitmap: five digits, zero-filled ("00001"); 10000 and
/// above unchanged.
std::string EntryNumberText(int entry);

/// A width, height or position as the list line writes it: at least three digits
/// ("008", "099", "100").
std::string ThreeDigits(int value);

/// True when `value` fits the three-digit column of a list line (0 to 999).
inline bool FitsThreeDigits(int value) { return value >= 0 && value <= 999; }

/// The sixteen header lines of a timecode file, each ended by CR LF: the FRAMERATE line
/// says PAL for a rate of exactly 25.0 and NTSC otherwise; the palette holds blue, the
/// track's outline colour, its text colour and yellow.
std::string TimecodeHeader(double frameRate, render::Rgb outlineColor, render::Rgb textColor);

/// One list line with its CR LF: "Converted" + number + ".bmp " + start + " " + end + " " +
/// width, height, x and y in three digits, separated by blanks.
std::string TimecodeListLine(std::string_view numberText, std::string_view start, std::string_view end, int width,
                             int height, int x, int y);

}  // namespace ferlin::job

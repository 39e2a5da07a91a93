// Decoding a track's 8-bit subtitle text in the code page of its character set.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

namespace ferlin::render {

/// The iconv name of the code page behind a Windows character-set code ("CP1251" for
/// RUSSIAN, "CP950" for CHINESEBIG5, ...). DEFAULT (1) and codes without a code page of
/// their own give an empty view: DecodeText reads them as UTF-8 with Windows-1252 for
/// the bytes that are not valid UTF-8.
std::string_view CharsetCodePage(std::uint8_t charset);

/// Decodes 8-bit subtitle text as the character set `charset` reads it. Bytes the code
/// page cannot decode become U+FFFD; nothing is dropped silently. Use it wherever entry
/// text is shown (list boxes, messages) so it reads as it is rendered.
QString DecodeText(std::string_view bytes, std::uint8_t charset);

}  // namespace ferlin::render

#include "render/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <map>
#include <string>

namespace ferlin::render {
namespace {

// Windows-1252 for 0x80..0x9F; the five unassigned bytes keep their C1 control value, as
// Windows' own conversion does. Every other byte is its Latin-1 code point.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t Cp1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

// Length of the valid UTF-8 sequence at s (1 to 4), or 0 when it is not one; the code point
// goes to *cp. Overlong forms, surrogates and values above U+10FFFF are not valid.
int Utf8Sequence(std::string_view s, std::size_t i, char32_t* cp) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = at(i);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  int len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) { len = 2; min = 0x80; *cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; min = 0x800; *cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; min = 0x10000; *cp = b0 & 0x07; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (int k = 1; k < len; ++k) {
    const unsigned char b = at(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    *cp = (*cp << 6) | (b & 0x3F);
  }
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
  return len;
}

QString DecodeUtf8OrCp1252(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const int len = Utf8Sequence(bytes, i, &cp);
    if (len == 0) {
      cp = Cp1252(static_cast<unsigned char>(bytes[i]));
      i += 1;
    } else {
      i += static_cast<std::size_t>(len);
    }
    if (cp > 0xFFFF) {
      out.append(QChar::highSurrogate(cp));
      out.append(QChar::lowSurrogate(cp));
    } else {
      out.append(QChar(static_cast<char16_t>(cp)));
    }
  }
  return out;
}

// One converter per code page and thread, opened on first use and kept: opening one costs
// far more than converting a subtitle line.
class Converters {
 public:
  ~Converters() {
    for (auto& [name, cd] : open_)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  iconv_t For(const std::string& codePage) {
    auto it = open_.find(codePage);
    if (it == open_.end()) it = open_.emplace(codePage, iconv_open("UTF-8", codePage.c_str())).first;
    return it->second;
  }

 private:
  std::map<std::string, iconv_t> open_;
};

iconv_t ConverterFor(const std::string& codePage) {
  thread_local Converters converters;
  return converters.For(codePage);
}

QString DecodeWithIconv(std::string_view bytes, const std::string& codePage) {
  iconv_t cd = ConverterFor(codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return DecodeUtf8OrCp1252(bytes);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  std::string out;
  std::string chunk(4 * bytes.size() + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* dst = chunk.data();
    std::size_t dstLeft = chunk.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(chunk.data(), static_cast<std::size_t>(dst - chunk.data()));
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A byte the code page cannot decode, or a sequence cut off at the end: mark it and go on.
    out.append("\xEF\xBF\xBD");
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Converters that compose characters (Hebrew's CP1255) hold the last one back until flushed.
  char* dst = chunk.data();
  std::size_t dstLeft = chunk.size();
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(chunk.data(), static_cast<std::size_t>(dst - chunk.data()));
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

// DEFAULT reads text in the locale's encoding; a UTF-8 locale, and the plain C locale of a
// service or a test, read UTF-8 with Windows-1252 for bytes that are not valid UTF-8.
std::string DefaultCodePage() {
  static const std::string codePage = [] {
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset.empty())
      return std::string();
    return codeset;
  }();
  return codePage;
}

}  // namespace

std::string_view CharsetCodePage(std::uint8_t charset) {
  switch (charset) {
    case 0: return "CP1252";      // ANSI
    case 2: return "CP1252";      // SYMBOL: no symbol code page here; read as Western text
    case 77: return "MACINTOSH";  // MAC
    case 128: return "CP932";     // SHIFTJIS
    case 129: return "CP949";     // HANGEUL
    case 130: return "JOHAB";     // JOHAB
    case 134: return "CP936";     // GB2312
    case 136: return "CP950";     // CHINESEBIG5
    case 161: return "CP1253";    // GREEK
    case 162: return "CP1254";    // TURKISH
    case 177: return "CP1255";    // HEBREW
    case 178: return "CP1256";    // ARABIC
    case 186: return "CP1257";    // BALTIC
    case 204: return "CP1251";    // RUSSIAN
    case 222: return "CP874";     // THAI
    case 238: return "CP1250";    // EASTEUROPE
    case 255: return "CP437";     // OEM
    default: return {};           // DEFAULT and unknown codes
  }
}

QString DecodeText(std::string_view bytes, std::uint8_t charset) {
  std::string codePage(CharsetCodePage(charset));
  if (codePage.empty()) codePage = DefaultCodePage();
  if (codePage.empty()) return DecodeUtf8OrCp1252(bytes);
  // glibc rejects the five unassigned bytes of Windows-1252; Windows keeps them as C1 codes.
  if (codePage == "CP1252") {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char b : bytes) out.append(QChar(static_cast<char16_t>(Cp1252(b))));
    return out;
  }
  return DecodeWithIconv(bytes, codePage);
}

}  // namespace ferlin::render

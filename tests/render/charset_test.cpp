/*
 * Checks that DecodeText turns raw subtitle bytes into QString text using the code page chosen by
 * a charset name. CharsetFromName resolves each name to the code the decoder takes. Each named
 * charset must decode a sample to known text, bytes with no mapping must become U+FFFD, and every
 * entry of kCharsets must pass printable ASCII through unchanged.
 */
#include "render/charset.h"
#include "render/track_style.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ferlin::render;

// One table row: the name handed to CharsetFromName, the raw input bytes, and the expected text
// written as UTF-8 so that QString::fromUtf8 can build the value to compare.
struct DecodeCase {
  const char* charset;
  std::string bytes;
  const char* utf8;
};

TEST(Charset, DecodesEachCharsetInItsCodePage) {
  const DecodeCase cases[] = {
      {"DEFAULT", "caf\xC3\xA9 \xE2\x82\xAC", "café €"},
      {"DEFAULT", "caf\xE9 \x80 \x81", "café € \xC2\x81"},  // not UTF-8: Windows-1252 per byte
      {"DEFAULT", "\xC3\xA9\xE9", "éé"},                    // both kinds in one line
      {"DEFAULT", "\xF0\x9F\x98\x80!", "\U0001F600!"},          // beyond the 16-bit range
      {"DEFAULT", "\xC0\xAF\xED\xA0\x80", "À¯í\u00A0€"},   // overlong form, surrogate: not UTF-8
      {"ANSI", "caf\xE9 \x80", "café €"},
      {"SYMBOL", "abc", "abc"},
      {"EASTEUROPE", "\x8A\xE8", "Šč"},
      {"RUSSIAN", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"GREEK", "\xC3\xE5\xE9\xDC", "Γειά"},
      {"TURKISH", "\xDE\xFD", "Şı"},
      {"HEBREW", "\xF9\xEC\xE5\xED", "שלום"},
      {"ARABIC", "\xD3\xE1\xC7\xE3", "سلام"},
      {"BALTIC", "\xE0\xFE", "ąž"},
      {"THAI", "\xCA\xC7\xD1\xCA\xB4\xD5", "สวัสดี"},
      {"SHIFTJIS", "\x93\xFA\x96\x7B", "日本"},
      {"GB2312", "\xD6\xD0\xCE\xC4", "中文"},
      {"CHINESEBIG5", "\xA4\xA4\xA4\xE5", "中文"},
      {"HANGEUL", "\xC7\xD1\xB1\xDB", "한글"},
      {"JOHAB", "\xD0\x65\x8B\x69", "한글"},
      {"MAC", "\x8E", "é"},
      {"OEM", "\x82\xB0", "é░"},
  };
  for (const DecodeCase& c : cases) {
    const auto code = CharsetFromName(c.charset);
    // A name missing from the table gives an empty optional. ASSERT ends the whole test here
    // rather than dereferencing it below, and the streamed name shows which row failed.
    ASSERT_TRUE(code) << c.charset;
    EXPECT_EQ(DecodeText(c.bytes, *code), QString::fromUtf8(c.utf8)) << c.charset;
  }
}

TEST(Charset, UndecodableBytesBecomeReplacementCharacters) {
  // 0xFF is no Shift-JIS lead byte; a lead byte at the end has no second byte.
  EXPECT_EQ(DecodeText("a\xFF" "b\x93", *CharsetFromName("SHIFTJIS")), QString::fromUtf8("a\uFFFDb\uFFFD"));
  EXPECT_EQ(DecodeText("\xDB", *CharsetFromName("THAI")), QString::fromUtf8("\uFFFD"));  // unassigned in 874
}

TEST(Charset, EveryCharsetReadsPlainAscii) {
  // Walks the whole kCharsets table rather than the rows above, so any charset added there, SYMBOL
  // and OEM included, must also read ASCII unchanged.
  for (const NamedCharset& c : kCharsets) {
    EXPECT_EQ(DecodeText("Hello, World 123", c.Code), QStringLiteral("Hello, World 123")) << c.Name;
  }
}

}  // namespace

/*
 * Checks windows_language_id on a table of codes: two-letter codes in either case give fixed ids,
 * while unknown, empty, one-letter and three-letter codes give 0.
 */
#include "avi_language.h"

#include <gtest/gtest.h>

namespace muxer {
namespace {

TEST(WindowsLanguageId, MapsTwoLetterCodesToPrimaryLanguages)
{
    struct Case {
        const char* code;
        uint16_t id;
    };
    const Case cases[] = {
        {"en", 0x0409}, {"EN", 0x0409}, {"fr", 0x040C}, {"de", 0x0407}, {"zh", 0x0404},
        {"nl", 0x0413}, {"fj", 0}, {"", 0}, {"eng", 0}, {"e", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windows_language_id(c.code), c.id) << c.code;
}

}  // namespace
}  // namespace muxer

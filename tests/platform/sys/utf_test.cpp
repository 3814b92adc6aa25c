/*
 * Converts text between UTF-16 and UTF-8 in both directions: well-formed text has to survive the
 * round trip, and malformed input has to yield U+FFFD.
 */
#include "platform/sys/utf.h"

#include <gtest/gtest.h>

TEST(Utf, RoundTripsSerbianTextAndSupplementaryCharacters) {
    const std::u16string texts[] = {u"", u"Račun", u"Ђорђе Шћекић", u"€ 12,60", u"\U0001F600x"};
    for (const auto& t : texts)
        EXPECT_EQ(sys::fromUtf8(sys::toUtf8(t)), t);
    // A round trip alone would also pass with two converters that are wrong in matching ways, so
    // the bytes are fixed too: U+0160 is C5 A0 and U+0161 is C5 A1.
    EXPECT_EQ(sys::toUtf8(u"Šš"), "\xC5\xA0\xC5\xA1");
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    struct Case { std::string in; std::u16string want; } cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},      // invalid lead byte
        {"a\xC5", u"a\uFFFD"},           // truncated sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},   // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::fromUtf8(c.in), c.want) << c.in;
    EXPECT_EQ(sys::toUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

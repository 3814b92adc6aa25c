/*
 * Checks splitting a text at a separator and reading the pieces by index as text, number or
 * character. Splitting keeps empty pieces, so the index of a field doesn't shift when an earlier
 * one is empty. Reading past the last piece is allowed and gives a default, while a negative index
 * throws.
 */
#include "foundation/mlib/MTokens.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using MLib::MTokens;

// Three separators in a;b;;c give four tokens, an empty text gives one empty token, and a
// separator of several characters is matched as a whole.
TEST(MTokens, OneTokenMoreThanSeparators) {
    struct Case { const char16_t* text; const char16_t* sep; std::vector<std::u16string> want; } cases[] = {
        {u"a;b;;c", u";", {u"a", u"b", u"", u"c"}},
        {u"", u";", {u""}},
        {u"a\rb\r", u"\r", {u"a", u"b", u""}},
        {u"a, b, c", u", ", {u"a", u"b", u"c"}},
        {u"a;b", u"", {u"a;b"}},  // no separator: the whole text
    };
    for (const auto& c : cases) {
        const MTokens t(c.text, c.sep);
        ASSERT_EQ(t.GetCount(), static_cast<int>(c.want.size()));
        for (int i = 0; i < t.GetCount(); ++i)
            EXPECT_EQ(t.GetString(i), c.want[i]);
    }

    MTokens again(u"a;b;c", u";");
    again.Split(u"x", u";");  // the earlier tokens go
    EXPECT_EQ(again.GetCount(), 1);
    EXPECT_EQ(again.GetString(0), u"x");
}

TEST(MTokens, TypedGetters) {
    MTokens t(u"12;-3,5;70000;x;;1.25", u";");
    EXPECT_EQ(t.GetInt(0), 12);
    EXPECT_EQ(t.GetDouble(1), -3.5);
    // The integer getter stops at the comma, so the same token gives -3 here and -3.5 as a double.
    EXPECT_EQ(t.GetInt(1), -3);
    // 70000 doesn't fit 16 bits; what remains is 4464.
    EXPECT_EQ(t.GetShort(2), static_cast<int16_t>(70000 - 65536));  // low 16 bits
    EXPECT_EQ(t.GetInt(3), 0);
    EXPECT_EQ(t.GetChar(3), u'x');
    EXPECT_EQ(t.GetChar(4), 0);
    EXPECT_EQ(t.GetDouble(5), 1.25);
    EXPECT_EQ(std::u16string(t.GetText(3)), u"x");
}

TEST(MTokens, PastTheEndGivesDefaultsAndANegativeIndexThrows) {
    const MTokens t(u"a", u";");
    EXPECT_EQ(t.GetText(1), nullptr);
    EXPECT_EQ(t.GetString(1), u"");
    EXPECT_EQ(t.GetShort(1), 0);
    EXPECT_EQ(t.GetInt(5), 0);
    EXPECT_EQ(t.GetDouble(1), 0.0);
    // Past the end the default is the digit character 0, unlike an empty token, which gives the
    // value 0.
    EXPECT_EQ(t.GetChar(1), u'0');
    EXPECT_THROW(t.GetText(-1), std::invalid_argument);
    EXPECT_THROW(t.GetString(-1), std::invalid_argument);
    EXPECT_THROW(t.GetChar(-1), std::invalid_argument);
}

/*
 * Checks trimming that edits a zero-ended buffer in place, and the turning of '/' into '\\'.
 */
#include "foundation/mlib/TextTrim.h"

#include <gtest/gtest.h>

#include <string>

using namespace MLib;

TEST(TextTrim, TrimsBlanksInPlace) {
    char a[] = "   ab c ";
    // The text moves to the front of the buffer, so the pointer returned is the one passed in.
    EXPECT_EQ(TrimLeftA(a), a);
    EXPECT_STREQ(a, "ab c ");
    char blank[] = "   ";
    EXPECT_STREQ(TrimLeftA(blank), "");

    char16_t w[] = u" ab c  ";
    EXPECT_EQ(TrimRightW(w), w);
    EXPECT_EQ(std::u16string(w), u" ab c");
    char16_t tab[] = u"x\t";
    EXPECT_EQ(std::u16string(TrimRightW(tab)), u"x\t");  // only the space is a blank
}

TEST(TextTrim, ToBackslashesTurnsEverySlash) {
    std::u16string s = u"a/b//c\\d";
    ToBackslashes(s);
    EXPECT_EQ(s, u"a\\b\\\\c\\d");
}

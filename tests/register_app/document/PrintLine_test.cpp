/*
 * Checks that padding fills the line with width minus both lengths in blanks, 20 - 7 - 5 = 8 in
 * the first row, and that texts too long for the width are joined without a blank and never cut.
 */
#include "register_app/document/PrintLine.h"

#include <gtest/gtest.h>

TEST(PadLine, FillsTheWidthBetweenTheTwoTexts) {
    struct Case {
        const char16_t* left;
        const char16_t* right;
        int width;
        const char16_t* want;
    } cases[] = {
        {u"Iznos::", u"12,60", 20, u"Iznos::        12,60"},  // 8 blanks
        {u"Iznos::", u"12,60", 12, u"Iznos::12,60"},          // exactly full: joined
        {u"Iznos::", u"12,60", 5, u"Iznos::12,60"},           // below both lengths
        {u"", u"12,60", 8, u"   12,60"},                      // right-aligned
        {u"Potrošač:", u"", 12, u"Potrošač:   "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadLine(c.left, c.right, c.width), c.want) << c.width;
}

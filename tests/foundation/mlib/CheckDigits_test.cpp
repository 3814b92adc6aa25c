/*
 * Runs the check-digit functions over narrow and UTF-16 text, expecting the same answer from both
 * forms. One test judges whole codes, one computes the missing last digit, and one pins what
 * counts as a digit at all.
 */
#include "foundation/mlib/CheckDigits.h"

#include <gtest/gtest.h>

#include <string>

using namespace MLib;

TEST(CheckIdDigits, TestsGtin8To13Alike) {
    struct Case { const char* code; bool want; } cases[] = {
        {"8600123456788", true},    // GTIN-13
        {"8600123456787", false},   // last digit off by one
        {"8600123456789", false},
        {"55123457", true},         // GTIN-8
        {"55123458", false},
        {"036000291452", true},     // GTIN-12
        {"5512345", false},         // 7 characters
        {"86001234567880", false},  // 14 characters
        {"86001234A6788", false},   // a letter
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckIdDigits(c.code), c.want) << c.code;
        const std::string narrow = c.code;
        EXPECT_EQ(CheckIdDigitsW(std::u16string(narrow.begin(), narrow.end())), c.want) << c.code;
    }
}

TEST(EanCheckDigit, ComputesOrRefuses) {
    // Weights 1 and 3 alternate from the left: 8+18+0+0+1+6+3+12+5+18+7+24 = 102, and 8 more reach
    // 110.
    EXPECT_EQ(EanCheckDigit("860012345678"), '8');
    EXPECT_EQ(EanCheckDigitW(u"860012345678"), u'8');
    // A refusal is the character with value 0, which callers must keep apart from the valid digit
    // '0' expected below.
    EXPECT_EQ(EanCheckDigit("86001234567"), 0);     // fewer than 12
    EXPECT_EQ(EanCheckDigit("8600123456x8"), 0);
    EXPECT_EQ(EanCheckDigit("000000000000"), '0');
    // Zeros go in front up to twelve digits: 000005512345 sums to 53, so 7.
    EXPECT_EQ(EanCheckDigitPadded("5512345"), '7');
    EXPECT_EQ(EanCheckDigitPaddedW(u"5512345"), u'7');
    EXPECT_EQ(EanCheckDigitPadded(""), '0');
    EXPECT_EQ(EanCheckDigitPadded("8600123456781"), 0);  // more than 12
}

TEST(IsAllDigits, EmptyIsAllDigits) {
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("12 3"));
    EXPECT_FALSE(IsAllDigitsW(u"١٢"));  // other scripts' digits are no digits
    EXPECT_TRUE(IsAllDigitsW(u"42"));
}

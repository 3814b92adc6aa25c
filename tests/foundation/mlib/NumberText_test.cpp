/*
 * Checks turning numbers into text with a decimal comma and reading them back. Formatting writes a
 * comma, parsing takes a comma or a dot, and neither may depend on the process locale. Parsing
 * never fails loudly: it takes the longest number at the start, reports how much it used, and
 * gives 0 when there is none.
 */
#include "foundation/mlib/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

using namespace MLib;

// Exact halves go to the even digit: 0.125 gives 0,12 and -3.5 gives -4.
TEST(NumberText, FormatsWithADecimalComma) {
    struct Case { double x; int decimals; const char* want; } cases[] = {
        {12.6, 2, "12,60"}, {0.125, 2, "0,12"}, {1234567.891, 3, "1234567,891"},
        {-3.5, 0, "-4"}, {7, 0, "7"}, {2.5, 1, "2,5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDecimal(c.x, c.decimals), c.want) << c.x;
}

TEST(NumberText, PrintfFormatsKeepTheirTextAndWidth) {
    struct Case { const char* format; double x; const char* want; } cases[] = {
        {"%.2f", 12.6, "12,60"},
        {"%8.3f kg", 1.5, "   1,500 kg"},
        {"100%% = %.1f", 2.25, "100% = 2,2"},   // printf's own rounding of the binary value
        {"%e", 1500.0, "1,500000e+03"},
        {"no number", 1.0, "no number"},
        {"%d items", 1.0, "%d items"},           // not a floating-point conversion: text
        {"%*.2f", 1.0, "%*.2f"},                 // would read a missing argument
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDecimalPrintf(c.format, c.x), c.want) << c.format;
}

TEST(NumberText, ParsesACommaOrADotWhateverTheProcessLocale) {
    // A locale with a decimal comma, as the GUI's start-up may set, must not
    // matter (where the machine has one).
    const char* set = nullptr;
    // setlocale returns null for a locale the machine lacks, so the loop stops at the first one
    // present. With none, the cases still run, in the locale already set.
    for (const char* name : {"sr_RS.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
        if ((set = std::setlocale(LC_NUMERIC, name)))
            break;
    // The used count includes leading blanks: two blanks and -12,60 make 8. An exponent without
    // digits is left out, so 1e uses 1, and a second separator ends the number, so 1.234,5 uses 5.
    struct Case { const char16_t* text; double want; size_t used; } cases[] = {
        {u"1,5", 1.5, 3}, {u"1.5", 1.5, 3}, {u"  -12,60 din", -12.6, 8}, {u"+3", 3, 2},
        {u",5", 0.5, 2}, {u"5.", 5, 2}, {u"1e3x", 1000, 3}, {u"1e", 1, 1}, {u"2,5E-1", 0.25, 6},
        {u"abc", 0, 0}, {u"", 0, 0}, {u"-", 0, 0}, {u"1.234,5", 1.234, 5},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a count of 0 proves that the parser wrote it.
        size_t used = 99;
        EXPECT_EQ(ParseDecimal(std::u16string_view(c.text), &used), c.want);
        EXPECT_EQ(used, c.used);
    }
    EXPECT_EQ(ParseDecimal(std::string_view("7,25")), 7.25);
    EXPECT_TRUE(std::isinf(ParseDecimal(std::string_view("1e999"))));
    // Out of range either way, with or without an exponent.
    const std::string zeros(400, '0');
    // These are 1e-401, -1e400 and 1e-404: too small gives 0, too large gives infinity with its
    // sign.
    EXPECT_EQ(ParseDecimal(std::string_view("0," + zeros + "1")), 0.0);
    EXPECT_EQ(ParseDecimal(std::string_view("-1" + zeros)), -HUGE_VAL);
    EXPECT_EQ(ParseDecimal(std::string_view("0,0001e-400")), 0.0);
    EXPECT_EQ(FormatDecimalPrintf("%.1f", 0.5), "0,5");
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    if (set)
        std::setlocale(LC_NUMERIC, "C");
}

// Text after the digits is ignored, no digits give 0, and values out of range stop at the limits
// of int instead of wrapping.
TEST(NumberText, LeadingIntegers) {
    struct Case { const char16_t* text; int want; } cases[] = {
        {u"42", 42}, {u"  -7x", -7}, {u"+5", 5}, {u"x5", 0}, {u"", 0},
        {u"99999999999", 2147483647}, {u"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLeadingInt(c.text), c.want);
}

// With no decimals left the comma goes too, so 2,00 becomes 2. Text after the number stays.
TEST(FormatTrimmedDecimals, DropsTrailingZeroDecimals) {
    struct Case { const char* format; double x; const char16_t* want; } cases[] = {
        {"%.2f", 1.5, u"1,5"},
        {"%.2f", 2.0, u"2"},
        {"%.2f", 1.25, u"1,25"},
        {"%.2f", -1.5, u"-1,5"},
        {"%.3f kom", 2.1, u"2,1 kom"},
        {"%f", 1.5, u"1,500000"},   // no '.' and digit: unchanged
    };
    for (const auto& c : cases) {
        std::u16string out;
        FormatTrimmedDecimals(out, c.format, c.x);
        EXPECT_EQ(out, c.want) << c.format << " " << c.x;
    }
    // Four bytes hold three characters and the terminator, so 123,25 loses its comma and decimals.
    char buf[4];
    FormatTrimmedDecimalsBuf(buf, sizeof buf, "%.2f", 123.25);
    EXPECT_STREQ(buf, "123");  // cut to the buffer
}

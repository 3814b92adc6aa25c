/*
 * Checks money arithmetic that must give exact whole cents, with half cents rounded away from
 * zero, where plain binary multiplication would land just below the half. Fixed tables cover the
 * known hard cases, and a random run compares the results with integer arithmetic on the printed
 * decimals. Inputs that have no usable result must throw std::out_of_range.
 */
#include "foundation/mlib/LineAmount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

using MLib::LineAmount;
using MLib::LineAmountCents;

namespace {

// The digits of the text the invoice request carries, read as an integer.
int64_t DigitsOfText(double value, int decimals) {
    // Printing rounds to the given decimals, and skipping the point scales by that power of ten:
    // 1.5 at 3 decimals gives "1.500" and then 1500, 90.05 at 2 gives 9005.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    int64_t digits = 0;
    for (const char* c = text; *c; ++c)
        if (*c >= '0' && *c <= '9')
            digits = digits * 10 + (*c - '0');
    return text[0] == '-' ? -digits : digits;
}

}  // namespace

TEST(LineAmount, MultipliesTheSentDigitsExactly) {
    // Quantity digits times price digits count thousandths of a cent: 1500 * 9005 = 13507500, or
    // 13507.5 cents, which rounds to 13508. In the last row the product is 10^20, too big for 64
    // bits, though the 10^17 cents fit.
    struct Case { double quantity, price; int64_t cents; const char* why; } cases[] = {
        {1.5,    90.05, 13508,  "binary 135.07499...: the processor wants 135.08"},
        {0.5,    2.01,  101,    "binary 1.00499...: the processor wants 1.01"},
        {0.001,  0.01,  0,      "a thousandth of a cent rounds to nothing"},
        {0.05,   0.1,   1,      "half a cent goes up"},
        {-1.5,   90.05, -13508, "a negative quantity: the half goes away from zero"},
        {-0.5,   2.01,  -101,   "a negative quantity"},
        {1.5,    -90.05, -13508, "a negative price"},
        {-1.5,   -90.05, 13508, "both negative"},
        {2.0005, 10.0,  2001,   "the quantity at 3 decimals as RoundTo gives it (2.001)"},
        {1.0,    1.005, 100,    "the price at 2 decimals as RoundTo gives it (1.00)"},
        {3.0,    45.5,  13650,  "whole quantity"},
        {0.0,    99.99, 0,      "nothing sold"},
        {-0.0,   99.99, 0,      "minus zero is zero"},
        {1e6,    1e9,   100000000000000000, "large values stay exact"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineAmountCents(c.quantity, c.price), c.cents) << c.why;
        // Exact comparison of doubles works here because the expected value is the cents divided
        // once by 100, which gives the double nearest to the decimal amount.
        EXPECT_EQ(LineAmount(c.quantity, c.price), static_cast<double>(c.cents) / 100) << c.why;
    }
    EXPECT_EQ(LineAmount(1.5, 90.05), 135.08);
}

TEST(LineAmount, AgreesWithIntegerArithmeticOnTheTexts) {
    // The fixed seed repeats the same sequence, so a failing pair turns up again on the next run.
    std::mt19937_64 random(20240701);
    std::uniform_int_distribution<int64_t> thousandths(-999999, 999999), cents(0, 9999999), halves(-400, 400);
    for (int i = 0; i < 200000; ++i) {
        // Every other quantity is a multiple of 0.5, where half cents are common.
        const int64_t q = i % 2 ? thousandths(random) : halves(random) * 500;
        // Dividing the integer once gives the double nearest to the decimal, so printing it at 3
        // or 2 decimals returns the same digits.
        const double quantity = static_cast<double>(q) / 1000, price = static_cast<double>(cents(random)) / 100;
        const __int128 product = static_cast<__int128>(DigitsOfText(quantity, 3)) * DigitsOfText(price, 2);
        // Rounding works on the magnitude and the sign returns afterwards. Adding 500 to -13507500
        // directly and dividing would truncate to -13507, while the half has to go to -13508.
        const int64_t magnitude = static_cast<int64_t>(((product < 0 ? -product : product) + 500) / 1000);
        const int64_t want = product < 0 ? -magnitude : magnitude;
        ASSERT_EQ(LineAmountCents(quantity, price), want) << quantity << " x " << price;
        ASSERT_EQ(std::llround(LineAmount(quantity, price) * 100), want) << quantity << " x " << price;
    }
}

TEST(LineAmount, RefusesWhatHasNoDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    // In the last pair each factor's digits fit 64 bits, 10^18 and 10^17, but the result of 10^32
    // cents does not.
    struct Case { double quantity, price; } cases[] = {
        {std::nan(""), 1.0}, {1.0, inf}, {-inf, 1.0}, {1e300, 1.0}, {1e15, 1e15},
    };
    for (const auto& c : cases)
        EXPECT_THROW(LineAmountCents(c.quantity, c.price), std::out_of_range) << c.quantity << " x " << c.price;
}

TEST(GrossTaxCents, TakesTheRatesShareOfTheGrossExactly) {
    // The gross already contains the tax, so the share is gross * rate / (100 + rate): 3 * 20 /
    // 120 = 0.5, which rounds to 1. The large row expects an odd number above 2^53, which a double
    // cannot hold exactly.
    struct Case { int64_t gross; double rate; int64_t tax; const char* why; } cases[] = {
        {12000,  20,   2000,  "120.00 at 20 %: 20.00"},
        {3,      20,   1,     "0.005 exactly: the half cent goes up, where binary 0.03 / 6 falls short"},
        {9,      20,   2,     "0.015 exactly"},
        {-3,     20,   -1,    "a refund: the half cent away from zero"},
        {11,     10,   1,     "0.01 exactly"},
        {13508,  20,   2251,  "135.08 at 20 %: 22.5133..."},
        {105,    10,   10,    "0.0954..."},
        {99999,  0,    0,     "no tax"},
        {10850,  8.5,  850,   "a rate with decimals: 108.50 holds 8.50"},
        {0,      20,   0,     "nothing sold"},
        {100000000000000000, 20, 16666666666666667, "large amounts stay exact"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MLib::GrossTaxCents(c.gross, c.rate), c.tax) << c.why;
    // At -100 the divisor 100 + rate is zero, and below that it turns negative.
    for (double rate : {std::nan(""), std::numeric_limits<double>::infinity(), -100.0, -250.0})
        EXPECT_THROW(MLib::GrossTaxCents(100, rate), std::out_of_range) << rate;
}

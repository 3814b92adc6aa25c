/*
 * Checks rounding of amounts to decimals, to a step and to an integer, and counting the decimals a
 * value needs. Halves go away from zero, judged on the binary value after scaling, with no
 * tolerance added. The expected values are compared exactly, so a changed order of arithmetic in
 * the rounding can make a case fail.
 */
#include "foundation/mlib/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>

using MLib::DecimalsNeeded;
using MLib::RoundTo;
using MLib::RoundToInt;
using MLib::RoundToStep;

// Results are compared bit for bit, sign of zero included.
static void ExpectSameDouble(double got, double want, const char* what) {
    EXPECT_EQ(got, want) << what;
    // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << what << ": sign of zero";
}

// 0.125 * 100 is exactly 12.5 and goes to 0.13, while 1.005 lands just below its half and goes
// down to 1.0.
TEST(RoundTo, HalvesAwayFromZeroOnTheBinaryValue) {
    struct Case { double x; int n; double want; const char* why; } cases[] = {
        {1.005,   2, 1.0,   "1.005 * 100 is 100.49999999999999: no epsilon"},
        {2.345,   2, 2.35,  "2.345 * 100 is 234.50000000000003"},
        {2.5,     0, 3.0,   "half up"},
        {-2.5,    0, -3.0,  "half away from zero below 0"},
        {-1.5,    0, -2.0,  "half away from zero below 0"},
        {0.125,   2, 0.13,  "0.125 is exact in binary"},
        {12.6049, 2, 12.6,  "amount"},
        {1.2345,  3, 1.235, "quantity (123.45 * 10 lands on the half or above)"},
        {-0.001,  2, -0.0,  "a negative value that rounds to zero stays -0.0"},
        {0.0,     2, 0.0,   "zero"},
        {-0.0,    2, 0.0,   "-0.0 is not below 0"},
        {1e15,    2, 1e15,  "large whole amount"},
    };
    for (const auto& c : cases)
        ExpectSameDouble(RoundTo(c.x, c.n), c.want, c.why);
}

// 12.34 is 246.8 steps of 0.05; the nearest whole count is 247, which gives 12.35. A step that is
// zero, negative or infinite leaves the value as it is.
TEST(RoundToStep, RoundsToTheNearestMultipleOfTheStep) {
    struct Case { double x; double step; double want; } cases[] = {
        {12.34, 0.05, 12.35},
        {1234,  50,   1250},
        {12.3,  0.5,  12.5},
        {12.2,  0.5,  12.0},
        {99.99, 1,    100},   // a step of 1 is scaled down first
        {12.34, 0,    12.34}, // no step: unchanged, never NaN
        {12.34, -1,   12.34},
        {12.34, HUGE_VAL, 12.34}, // never ends scaling an infinite step
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToStep(c.x, c.step), c.want) << c.x << " step " << c.step;
}

TEST(RoundToInt, HalvesAwayFromZero) {
    struct Case { double x; int want; } cases[] = {
        {0.5, 1}, {1.49, 1}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {-2.49, -2}, {0.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt(c.x), c.want) << c.x;
}

TEST(DecimalsNeeded, CountsDecimalsUpToTheLimitForBothSigns) {
    struct Case { double x; int n; int want; } cases[] = {
        {1.5, 2, 1}, {2.0, 2, 0}, {1.25, 2, 2}, {1.255, 2, 2}, {0.0, 2, 0},
        {1.25, 1, 1}, {1.5, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalsNeeded(c.x, c.n), c.want) << c.x << " n " << c.n;
        // The sign must not change the count; for 0.0 this also tries -0.0.
        EXPECT_EQ(DecimalsNeeded(-c.x, c.n), c.want) << -c.x << " n " << c.n;
    }
}

/*
 * Checks DTime, a time in whole seconds since 1970 that holds 32 bits, against CTime, which has a
 * wider range. Texts and calendar parts are read as Belgrade local time, while expected values are
 * mostly given in UTC, so the zone offset is tested along the way. A result outside the range
 * becomes 0, whether it comes from parsing, conversion or arithmetic, but an impossible calendar
 * part throws.
 */
#include "foundation/mlib/DTime.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "tests/support/ScopedTimeZone.h"

using MLib::CTime;
using MLib::CTimeSpan;
using MLib::DTime;

namespace {

// Gives expected values that do not depend on the local zone, so a wrong offset in the tested code
// cannot cancel itself out.
int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
    return CTime::FromUtc(y, mo, d, h, mi, s).GetTime();
}

// The expected values need this zone: UTC+1 in winter and UTC+2 in summer.
class DTimeTest : public ::testing::Test {
    ScopedTimeZone zone_{"Europe/Belgrade"};
};

}  // namespace

TEST_F(DTimeTest, ParsesDayMonthYearAndTime) {
    // 14:30 on 5 July is 12:30 UTC, but on 5 March it is 13:30. Midnight on 1.1.1970 is -3600,
    // hence 0.
    struct Case { const char16_t* text; int64_t want; } cases[] = {
        {u"5.3.24 14:30:00",     Utc(2024, 3, 5, 13, 30, 0)},   // CET
        {u"5.7.2024 14:30",      Utc(2024, 7, 5, 12, 30, 0)},   // CEST
        {u"05/03/2024",          Utc(2024, 3, 4, 23, 0, 0)},    // any non-digit separates
        {u"1.1.1969",            0},                            // before 1970: no date
        {u"1.1.1970",            0},                            // 1970-01-01 00:00 CET is before the epoch
        {u"2.1.1970",            Utc(1970, 1, 1, 23, 0, 0)},
        {u"1.1.1970 0:59:59",    0},                            // -1: a time, not a failure
        {u"12.2024",             0},                            // no year group
        {u"",                    0},
        {u"1.2.99",              0},                            // 2099: beyond what 32 bits hold
        {u"19.1.2038 3:14:07",   Utc(2038, 1, 19, 2, 14, 7)},   // the last second that fits
        {u"1.2.2038",            0},
        {u"1.2.2110",            0},                            // no wrap into the 1970s
        {u"5.3.24 14:30:00 7 8", Utc(2024, 3, 5, 13, 30, 0)},   // further groups ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(DTime(c.text).GetValue(), c.want) << sys::toUtf8(c.text);
}

TEST_F(DTimeTest, ImpossiblePartsAreInvalidArguments) {
    // These throw, unlike a well-formed date outside the range, which gives 0. The last text has a
    // year too long for 32 bits and must be refused as well.
    for (const char16_t* text : {u"1.13.2024", u"32.1.2024", u"0.1.2024", u"1.0.2024",
                                 u"1.1.2024 24:00", u"1.1.2024 10:60", u"1.1.2024 10:00:60",
                                 u"1.1.99999999999999"})
        EXPECT_THROW(DTime{text}, std::invalid_argument) << sys::toUtf8(text);
}

TEST_F(DTimeTest, ConversionsKeepTheRangeOf32Bits) {
    EXPECT_EQ(DTime(CTime(Utc(2038, 2, 1, 0, 0, 0))).GetValue(), 0);
    EXPECT_EQ(DTime(CTime(-5)).GetValue(), 0);
    EXPECT_EQ(DTime(CTime(INT32_MAX)).GetValue(), INT32_MAX);
    // The stored bits of -1 are read as unsigned, giving 2^32 - 1 and not a time before 1970.
    EXPECT_EQ(DTime::FromValue(-1).ToCTime().GetTime(), 4294967295);  // zero-extended

    const DTime day(CTime(86400 * 2));
    // Two days less three would be -86400, so the result is 0. The difference of two times,
    // further down, may be negative.
    EXPECT_EQ((day - CTimeSpan(3, 0, 0, 0)).GetValue(), 0);  // before 1970
    EXPECT_EQ((day + CTimeSpan(3600)).GetValue(), 86400 * 2 + 3600);
    EXPECT_EQ((day - DTime(CTime(86400))).GetTotalSeconds(), 86400);
    EXPECT_EQ((DTime(CTime(86400)) - day).GetTotalSeconds(), -86400);
    DTime t = day;
    t += CTimeSpan(10);
    t -= CTimeSpan(4);
    EXPECT_EQ(t.GetValue(), 86400 * 2 + 6);
    t -= CTimeSpan(86400 * 3);
    EXPECT_EQ(t.GetValue(), 0);
}

TEST_F(DTimeTest, DatePartIsLocalMidnightAlsoOnDaylightSavingDays) {
    // Subtracting the clock time is not enough: 14:30 on 31 March is 12:30 UTC, and 14.5 hours
    // earlier is 23:00 on the 30th, since that day lost an hour.
    struct Case { CTime at; int64_t midnight; } cases[] = {
        {CTime(2024, 3, 31, 14, 30, 0),  Utc(2024, 3, 30, 23, 0, 0)},   // clocks go forward
        {CTime(2024, 3, 31, 1, 59, 59),  Utc(2024, 3, 30, 23, 0, 0)},
        {CTime(2024, 10, 27, 23, 0, 0),  Utc(2024, 10, 26, 22, 0, 0)},  // clocks go back
        {CTime(2024, 10, 27, 2, 30, 0),  Utc(2024, 10, 26, 22, 0, 0)},
        {CTime(2024, 1, 1, 0, 0, 0),     Utc(2023, 12, 31, 23, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetDatePart(c.at).GetTime(), c.midnight) << c.at.Format("%d.%m.%Y %H:%M:%S");
        EXPECT_EQ(GetDatePart(DTime(c.at)).GetValue(), c.midnight);
        DTime d(c.at);
        d.StripTime();
        EXPECT_EQ(d.GetValue(), c.midnight);
    }
}

TEST_F(DTimeTest, DaysInMonth) {
    // December 2037 is the last full month that fits in the range.
    struct Case { int year, month, days; } cases[] = {
        {2024, 2, 29}, {2023, 2, 28}, {2024, 1, 31}, {2024, 4, 30}, {2037, 12, 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DTime(CTime(c.year, c.month, 15, 12, 0, 0)).GetDaysInMonth(), c.days)
            << c.year << "-" << c.month;
}

TEST_F(DTimeTest, MaxValueTodayAndCombine) {
    EXPECT_EQ(CTime::FromUtc(1970, 1, 2, 0, 0, 0).GetTime(), 86400);
    // CTime itself can hold -1, one second before the epoch, which is why DTime has to guard its
    // own range.
    EXPECT_EQ(CTime(1970, 1, 1, 0, 59, 59).GetTime(), -1);
    const CTime max = DTime::MaxValue().ToCTime();
    EXPECT_EQ(max.GetTime(), Utc(2038, 1, 17, 23, 0, 0));
    EXPECT_EQ(max.Format("%d.%m.%Y %H:%M:%S"), "18.01.2038 00:00:00");

    // The UTC date is still the 26th while the local date is the 27th, so today must be taken from
    // local time. The fixed clock lasts until the test ends.
    const sys::ScopedClock now([t = Utc(2024, 10, 26, 22, 30, 0)] { return t; });  // 27 October 00:30 local
    EXPECT_EQ(MLib::GetToday().GetTime(), Utc(2024, 10, 26, 22, 0, 0));

    // The first argument gives the date and the second the time of day. The second is a summer
    // time, yet 14:30:15 stays the same on the winter date, so clock fields are combined and not
    // seconds.
    const CTime combined = CombineDateAndTime(CTime(2024, 3, 5, 1, 2, 3), CTime(2020, 7, 9, 14, 30, 15));
    EXPECT_EQ(combined, CTime(2024, 3, 5, 14, 30, 15));
    EXPECT_EQ(combined.GetYear() * 10000 + combined.GetMonth() * 100 + combined.GetDay(), 20240305);
}

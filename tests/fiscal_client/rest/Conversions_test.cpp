// Date tests set the Belgrade time zone themselves.
#include <gtest/gtest.h>

#include <clocale>
#include <regex>

#include "fiscal_client/rest/Conversions.h"
#include "tests/support/ScopedTimeZone.h"

using namespace io::swagger::client::api;
using utility::datetime;

namespace {

datetime Iso(const char* text) { return datetime::from_string(text, datetime::ISO_8601); }

// Turns the error into a comparable number: the status of a ConversionError, or 0 if the
// conversion succeeds.
int32_t StatusOf(const utility::datetime& d) {
    try {
        DatetimeToTime(d);
    } catch (const ConversionError& e) {
        return e.status();
    }
    return 0;
}

// 0.125 is an exact half in binary and goes up to 0.13. 1.005 is stored slightly below the half,
// hence 1.00. A small negative amount keeps its sign, as "-0.00".
void ExpectAmounts() {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.13"},   {1.005, 2, "1.00"},     {1234.5, 2, "1234.50"},
        {12.5, 3, "12.500"},  {-0.001, 2, "-0.00"},   {1000000.0, 2, "1000000.00"},
        {-87.4, 2, "-87.40"}, {2.0005, 3, "2.001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatAmount(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
}

}  // namespace

TEST(FormatAmount, RoundsHalvesAwayAndWritesADot) { ExpectAmounts(); }

TEST(FormatAmount, IgnoresADecimalCommaLocale) {
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "sr_RS.UTF-8@latin") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    ExpectAmounts();
    // The locale belongs to the whole process, so the tests that follow would inherit the decimal
    // comma.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(DatetimeToTime, GivesTheExactInstantOnEitherSideOfDaylightSaving) {
    EXPECT_EQ(DatetimeToTime(Iso("2024-07-01T08:00:00Z")), 1719820800);
    EXPECT_EQ(DatetimeToTime(Iso("2024-01-15T08:00:00Z")), 1705305600);  // winter, whatever the season now
    EXPECT_EQ(DatetimeToTime(Iso("2024-07-01T08:00:00.9876Z")), 1719820800);  // the fraction is ignored
}

// The limits are checked on the UTC instant: 23:59:59 at the end of 9999 with an offset of -01:00
// is already 00:59:59 in the year 10000. The first second of 1970 is still accepted, as 0.
TEST(DatetimeToTime, RefusesDatesBefore1970OrPast9999AndTheZeroDateTime) {
    EXPECT_EQ(StatusOf(Iso("1969-12-31T23:59:59Z")), kStatusFail);
    EXPECT_EQ(StatusOf(datetime()), kStatusFail);
    EXPECT_EQ(StatusOf(Iso("9999-12-31T23:59:59-01:00")), kStatusFail);  // parses to the year 10000
    EXPECT_EQ(StatusOf(Iso("1970-01-01T00:00:00Z")), 0);
}

// The result is not the same instant as the input: it carries the local clock's digits under a
// "Z". 08:00 UTC becomes 10:00 in summer and 09:00 in winter, so the offset has to come from the
// date converted.
TEST(LocalTimeToDatetime, TagsTheLocalDigitsAsUtc) {
    ScopedTimeZone belgrade;
    // 2024-07-01 10:00 in Belgrade (summer time) is 08:00 UTC.
    EXPECT_EQ(LocalTimeToDatetime(1719820800).to_string(datetime::ISO_8601), "2024-07-01T10:00:00Z");
    EXPECT_EQ(LocalTimeToDatetime(DatetimeToTime(Iso("2024-01-15T08:00:00Z"))).to_string(datetime::ISO_8601),
              "2024-01-15T09:00:00Z");
}

TEST(LocalUtcOffsetHours, IsBelgradesOffsetNow) {
    ScopedTimeZone belgrade;
    const int offset = LocalUtcOffsetHours();
    // Belgrade is one hour ahead of UTC in winter and two in summer, so the value depends on the
    // day the test runs.
    EXPECT_TRUE(offset == 1 || offset == 2) << offset;
}

TEST(NewRequestId, Is32HexDigitsOfAVersion4Uuid) {
    // No dashes: 12 + 1 + 3 + 1 + 15 = 32 digits. The 4 is the UUID version, and the digit from 8
    // to b holds the variant bits.
    const std::regex id("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    const auto a = NewRequestId(), b = NewRequestId();
    EXPECT_TRUE(std::regex_match(a, id)) << a;
    EXPECT_NE(a, b);
}

// The Cyrillic names are UTF-8, whose bytes there are all above the ASCII range. Trimming must not
// take one of them for white space and cut a letter in half.
TEST(Trim, RemovesAsciiWhiteSpaceAtOneEnd) {
    struct Case {
        std::string text, leading, trailing;
    } cases[] = {
        {"  \t", "", ""},
        {"Београд", "Београд", "Београд"},
        {" \r\nНови Сад \t", "Нови Сад \t", " \r\nНови Сад"},
    };
    for (auto c : cases) {
        std::string lead = c.text, trail = c.text;
        TrimLeadingSpace(lead);
        TrimTrailingSpace(trail);
        EXPECT_EQ(lead, c.leading);
        EXPECT_EQ(trail, c.trailing);
    }
}

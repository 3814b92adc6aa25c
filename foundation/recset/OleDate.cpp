/*
 * Converts between automation dates, calendar parts and seconds since 1970, with the parts as the
 * common middle step. The step between day number and parts is pure calendar arithmetic; the time
 * zone enters only through localtime_r and mktime. The range is checked when a date is split into
 * parts, not when one is built.
 */
#include "foundation/recset/OleDate.h"

#include <cmath>

namespace MLib {
namespace {

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years run from March, which puts the leap day last; January and February belong to the year
    // before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 shifts the origin from 1 March of year 0. For 1
    // January 1970: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days first, so that dividing by 365 cannot run into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr int64_t kEpochDay = DaysFromCivil(1899, 12, 30);
static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1970, 1, 1) - kEpochDay == 25569);

}  // namespace

std::optional<OleParts> OleDateToParts(double date) {
    // Written as a negation so that a NaN, which fails both comparisons, is refused too.
    if (!(date >= kMinOleDate && date < kMaxOleDate))
        return std::nullopt;
    // Truncates toward zero, not down: -1.25 splits into day -1 and a quarter day, 06:00.
    double whole = std::trunc(date);
    int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    // 0.999999 of a day is 86399.91 seconds and rounds to 86400, which would otherwise show as
    // hour 24.
    if (seconds >= 86400) {  // rounded up to the next midnight
        seconds -= 86400;
        whole += 1;
    }
    OleParts p{};
    CivilFromDays(kEpochDay + static_cast<int64_t>(whole), p.year, p.month, p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return p;
}

double PartsToOleDate(const OleParts& p) {
    const double days = static_cast<double>(
        DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpochDay);
    const double fraction = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
    // Before day 0 the time is subtracted, mirroring the split above: day -1 at 06:00 becomes
    // -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

std::optional<double> TimeToOleDate(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return std::nullopt;
    return PartsToOleDate({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

std::optional<int64_t> OleDateToTime(double date, bool dateOnly) {
    const std::optional<OleParts> p = OleDateToParts(date);
    if (!p)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = p->year - 1900;
    tm.tm_mon = p->month - 1;
    tm.tm_mday = p->day;
    if (!dateOnly) {
        tm.tm_hour = p->hour;
        tm.tm_min = p->minute;
        tm.tm_sec = p->second;
    }
    // Lets mktime decide whether summer time applies on that date.
    tm.tm_isdst = -1;
    tm.tm_wday = -1;  // set by a successful mktime; -1 is also a valid time
    const time_t t = std::mktime(&tm);
    if (tm.tm_wday < 0)
        return std::nullopt;
    return static_cast<int64_t>(t);
}

}  // namespace MLib

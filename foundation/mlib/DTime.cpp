/*
 * Reads dates from loose text and derives days from times in the local zone. The day functions
 * break a time down with LocalTm and rebuild it through LocalDayAt and the CTime constructor, so a
 * failure at either end is thrown as std::invalid_argument.
 */
#include "foundation/mlib/DTime.h"

#include <stdexcept>

namespace MLib {
namespace {

std::tm LocalTm(const CTime& t) {
    std::tm tm{};
    if (!t.GetLocalTm(tm))
        throw std::invalid_argument("the time cannot be broken down");
    return tm;
}

// Building from calendar parts instead of subtracting seconds stays right on days when the clock
// changes and a day lacks 24 hours.
CTime LocalDayAt(const CTime& day, int hour, int minute, int second) {
    const std::tm d = LocalTm(day);
    return CTime(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday, hour, minute, second);
}

}  // namespace

// Anything but digits separates the groups: "5.3.24 14:30" is 5 March 2024, 14:30:00, as missing
// time parts stay 0. Fewer than three groups, or a year before 1970, assigns nothing; other parts
// out of range throw from CTime.
DTime::DTime(std::u16string_view text) {
    constexpr int kGroups = 6;  // day, month, year, hour, minute, second
    long long part[kGroups] = {};
    int found = 0;
    size_t i = 0;
    while (found < kGroups) {
        while (i < text.size() && (text[i] < u'0' || text[i] > u'9'))
            ++i;
        if (i == text.size())
            break;
        long long v = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            v = v < 100000000 ? v * 10 + (text[i] - u'0') : v;  // saturate: out of range either way
        part[found++] = v;
    }
    if (found < 3)
        return;
    long long year = part[2];
    // Two-digit years all fall in this century: 70 means 2070.
    if (year <= 99)
        year += 2000;
    if (year < 1970)
        return;
    auto in = [](long long v) { return static_cast<int>(v > 1000000 ? 1000000 : v); };
    *this = CTime(in(year), in(part[1]), in(part[0]), in(part[3]), in(part[4]), in(part[5]));
}

DTime DTime::MaxValue() {
    return CTime(2038, 1, 18, 0, 0, 0);
}

int DTime::GetDaysInMonth() const {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::tm tm{};
    if (!ToCTime().GetLocalTm(tm))
        return 0;
    if (tm.tm_mon == 1 && (tm.tm_year + 1900) % 4 == 0)
        return 29;
    return kDays[tm.tm_mon];
}

void DTime::StripTime() {
    *this = GetDatePart(*this);
}

CTime GetToday() {
    return GetDatePart(CTime::GetCurrentTime());
}

CTime GetDatePart(const CTime& t) {
    return LocalDayAt(t, 0, 0, 0);
}

DTime GetDatePart(const DTime& t) {
    return GetDatePart(t.ToCTime());
}

// Takes the clock reading of time, not its seconds since 1970, so the result shows the same local
// hour on the other day.
CTime CombineDateAndTime(const CTime& date, const CTime& time) {
    const std::tm t = LocalTm(time);
    return LocalDayAt(date, t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace MLib

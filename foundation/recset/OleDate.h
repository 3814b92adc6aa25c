#pragma once
// Automation dates: days since 30 December 1899, the time of day as the
// fraction. A date before that day is negative, its fraction still counting
// forward from midnight (-1.25 is 29 December 1899 06:00). Converted through
// the local broken-down time, never through the platform.
#include <cstdint>
#include <ctime>
#include <optional>

namespace MLib {

// 1 January 100 .. 31 December 9999, the automation range.
constexpr double kMinOleDate = -657434.0;
constexpr double kMaxOleDate = 2958466.0;

struct OleParts {
    int year, month, day, hour, minute, second;
};

// Nothing outside the range (or for a NaN).
std::optional<OleParts> OleDateToParts(double date);
double PartsToOleDate(const OleParts& parts);

// Seconds since 1970 as local time, and back; nothing when the local time
// cannot be formed.
std::optional<double> TimeToOleDate(int64_t seconds);
std::optional<int64_t> OleDateToTime(double date, bool dateOnly);

}  // namespace MLib

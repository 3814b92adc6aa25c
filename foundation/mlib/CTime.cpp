/*
 * Turns calendar parts into seconds since 1970 and back through the C library. Both ways in pass
 * CheckedTm first, then mktime reads the parts as local time or timegm reads them as UTC. The ways
 * out share GetLocalTm, whose failure becomes a zero part or an empty text.
 */
#include "foundation/mlib/CTime.h"

#include <stdexcept>

#include "platform/sys/clock.h"

namespace MLib {

namespace {

std::tm CheckedTm(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1900 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw std::invalid_argument("date or time part out of range");
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies at that local time; 0 would read
    // summer times as standard time.
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm = CheckedTm(year, month, day, hour, minute, second);
    tm.tm_wday = -1;  // set by a successful mktime: -1 is also one second before 1970
    const time_t t = std::mktime(&tm);
    if (t == static_cast<time_t>(-1) && tm.tm_wday == -1)
        throw std::invalid_argument("the local time cannot be formed");
    t_ = static_cast<int64_t>(t);
}

CTime CTime::FromUtc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm = CheckedTm(year, month, day, hour, minute, second);
    return CTime(static_cast<int64_t>(timegm(&tm)));
}

CTime CTime::GetCurrentTime() {
    return CTime(sys::nowSeconds());
}

bool CTime::GetLocalTm(std::tm& out) const {
    const time_t t = static_cast<time_t>(t_);
    return localtime_r(&t, &out) != nullptr;
}

// The 0 for a time that cannot be broken down still gets the getters' offsets, so GetYear then
// gives 1900 and GetMonth 1.
int CTime::Part(int std::tm::*field) const {
    std::tm tm{};
    return GetLocalTm(tm) ? tm.*field : 0;
}

std::string CTime::Format(const char* format) const {
    std::tm tm{};
    if (!GetLocalTm(tm))
        return {};
    char buf[256];
    // strftime returns 0 when text and terminator need more than the 256 bytes, and the result is
    // then empty.
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace MLib

#pragma once
// 64-bit time of the receipt headers and the link slots: seconds since 1970
// UTC, broken down in the machine's local zone (the system decides daylight
// saving), and a signed span of seconds.
#include <compare>
#include <cstdint>
#include <ctime>
#include <string>

namespace MLib {

class CTimeSpan {
public:
    constexpr CTimeSpan() = default;
    constexpr explicit CTimeSpan(int64_t seconds) : s_(seconds) {}
    constexpr CTimeSpan(int64_t days, int hours, int minutes, int seconds)
        : s_(((days * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    constexpr int64_t GetTotalSeconds() const { return s_; }
    constexpr int64_t GetDays() const { return s_ / 86400; }

    constexpr CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(s_ + o.s_); }
    constexpr CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(s_ - o.s_); }
    constexpr auto operator<=>(const CTimeSpan&) const = default;

private:
    int64_t s_ = 0;
};

class CTime {
public:
    constexpr CTime() = default;
    constexpr explicit CTime(int64_t seconds) : t_(seconds) {}
    // Local date and time. Parts out of range (month 1-12, day 1-31, hour
    // 0-23, minute and second 0-59, year 1900-3000) or a time the system
    // cannot form throw std::invalid_argument.
    CTime(int year, int month, int day, int hour, int minute, int second);
    // The same parts read as UTC (timegm), for times that travel as UTC text.
    static CTime FromUtc(int year, int month, int day, int hour, int minute, int second);

    // Now, from the injectable clock.
    static CTime GetCurrentTime();

    constexpr int64_t GetTime() const { return t_; }
    // False when the time cannot be broken down.
    bool GetLocalTm(std::tm& out) const;
    int GetYear() const { return Part(&std::tm::tm_year) + 1900; }
    int GetMonth() const { return Part(&std::tm::tm_mon) + 1; }
    int GetDay() const { return Part(&std::tm::tm_mday); }
    int GetHour() const { return Part(&std::tm::tm_hour); }
    int GetMinute() const { return Part(&std::tm::tm_min); }
    int GetSecond() const { return Part(&std::tm::tm_sec); }
    // strftime over the local time ("%d.%m.%y %H:%M").
    std::string Format(const char* format) const;

    constexpr CTime operator+(CTimeSpan d) const { return CTime(t_ + d.GetTotalSeconds()); }
    constexpr CTime operator-(CTimeSpan d) const { return CTime(t_ - d.GetTotalSeconds()); }
    constexpr CTimeSpan operator-(CTime o) const { return CTimeSpan(t_ - o.t_); }
    CTime& operator+=(CTimeSpan d) { t_ += d.GetTotalSeconds(); return *this; }
    CTime& operator-=(CTimeSpan d) { t_ -= d.GetTotalSeconds(); return *this; }
    constexpr auto operator<=>(const CTime&) const = default;

private:
    int Part(int std::tm::*field) const;

    int64_t t_ = 0;
};

}  // namespace MLib

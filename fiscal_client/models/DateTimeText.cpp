/*
 * Turns date-time text into a utility::datetime, which counts ticks of 100 ns from 1601. Parse
 * walks the text with a Cursor and checks the ranges. ReadIsoDateTime then finds the seconds since
 * 1970, by arithmetic when the text names a zone and through the C library when it does not, and
 * shifts them to 1601. A failure on the way gives the zero date-time and no exception, so callers
 * have to test for it.
 */
#include "fiscal_client/models/DateTimeText.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>

namespace io::swagger::client::model {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// 134774 days of 86400 seconds.
constexpr int64_t kSeconds1601To1970 = 11644473600;

// Points into the caller's string, which must outlive it. A failed Take or TakeAny leaves the
// position alone, so optional parts can be tried in turn; a failed Number may have moved it, so
// Parse gives up then.
class Cursor {
public:
    explicit Cursor(const std::string& text) : p_(text.data()), end_(p_ + text.size()) {}

    bool AtEnd() const { return p_ == end_; }
    bool Take(char c) {
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }
    std::optional<char> TakeAny(const char* set) {
        if (p_ == end_)
            return std::nullopt;
        for (const char* s = set; *s; ++s)
            if (*p_ == *s)
                return *p_++;
        return std::nullopt;
    }
    // Exactly n digits.
    std::optional<int> Number(int n) {
        int value = 0;
        for (int i = 0; i < n; ++i) {
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                return std::nullopt;
            value = value * 10 + (*p_++ - '0');
        }
        return value;
    }
    // One digit or more, as ticks of 100 ns: the first seven count.
    std::optional<int64_t> Fraction() {
        int64_t ticks = 0;
        int digits = 0;
        // Digits past the seventh are consumed but not counted. "5" becomes 5 and then, padded
        // with six zeros, 5000000 ticks; "12345678" gives 1234567.
        for (; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_, ++digits)
            if (digits < 7)
                ticks = ticks * 10 + (*p_ - '0');
        if (digits == 0)
            return std::nullopt;
        for (; digits < 7; ++digits)
            ticks *= 10;
        return ticks;
    }
    bool NextIsDigit() const { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; }

private:
    const char* p_;
    const char* end_;
};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; Parse tests it before it calls this.
int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count to the year before, so the year starts in March and a leap day
    // falls at its end.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days before the month, counted from March: April gives (153 + 2) / 5 = 31, May (306 + 2) / 5
    // = 61.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, and 719468 moves day zero to 1970-01-01. That date gives
    // era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int64_t ticks = 0;
    std::optional<int> offsetMinutes;  // none: local time
};

std::optional<Fields> Parse(const std::string& text) {
    Cursor in(text);
    Fields f;
    auto year = in.Number(4);
    if (!year || !in.Take('-'))
        return std::nullopt;
    auto month = in.Number(2);
    if (!month || !in.Take('-'))
        return std::nullopt;
    auto day = in.Number(2);
    if (!day)
        return std::nullopt;
    f.year = *year;
    f.month = *month;
    f.day = *day;
    if (in.TakeAny("Tt ")) {
        auto hour = in.Number(2);
        if (!hour || !in.Take(':'))
            return std::nullopt;
        auto minute = in.Number(2);
        if (!minute)
            return std::nullopt;
        f.hour = *hour;
        f.minute = *minute;
        if (in.Take(':')) {
            auto second = in.Number(2);
            if (!second)
                return std::nullopt;
            f.second = *second;
            if (in.TakeAny(".,")) {
                auto ticks = in.Fraction();
                if (!ticks)
                    return std::nullopt;
                f.ticks = *ticks;
            }
        }
        if (in.TakeAny("Zz")) {
            f.offsetMinutes = 0;
        } else if (auto sign = in.TakeAny("+-")) {
            auto hours = in.Number(2);
            if (!hours)
                return std::nullopt;
            int minutes = 0;
            const bool colon = in.Take(':');
            // Minutes are optional without a colon and required after one: "+02", "+0200" and
            // "+02:00" give 120, while "+02:" is refused.
            if (colon || in.NextIsDigit()) {
                auto m = in.Number(2);
                if (!m || *m > 59)
                    return std::nullopt;
                minutes = *m;
            }
            if (*hours > 23)
                return std::nullopt;
            // The sign covers the minutes too: "-03:30" gives -210.
            f.offsetMinutes = (*sign == '-' ? -1 : 1) * (*hours * 60 + minutes);
        }
    }
    if (!in.AtEnd())
        return std::nullopt;
    // Hour 24 and a leap second written as 60 are refused too.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > DaysIn(f.year, f.month) || f.hour > 23 ||
        f.minute > 59 || f.second > 59)
        return std::nullopt;
    return f;
}

// Seconds since 1970 of the fields read as the machine's local time; a time
// skipped by a daylight-saving change moves forward, a repeated one is taken
// once as the C library chooses.
std::optional<int64_t> LocalSeconds(const Fields& f) {
    struct tm local {};
    local.tm_year = f.year - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    // Lets mktime work out whether daylight-saving time applies on that date.
    local.tm_isdst = -1;
    errno = 0;
    const time_t t = mktime(&local);
    // Minus one is also the valid time one second before 1970, so errno, cleared beforehand, tells
    // it from a failure.
    if (t == time_t(-1) && errno != 0)
        return std::nullopt;
    return static_cast<int64_t>(t);
}

}  // namespace

utility::datetime ReadIsoDateTime(const std::string& text) {
    const auto f = Parse(text);
    if (!f)
        return {};
    int64_t seconds = 0;
    if (f->offsetMinutes) {
        // The offset is taken off to reach UTC: 12:00 at +02:00 becomes 10:00.
        seconds = DaysFromCivil(f->year, f->month, f->day) * 86400 + f->hour * 3600 + f->minute * 60 + f->second -
                  int64_t(*f->offsetMinutes) * 60;
    } else {
        const auto local = LocalSeconds(*f);
        if (!local)
            return {};
        seconds = *local;
    }
    // Keeps the sum below from going negative before the unsigned cast. At the other end, year
    // 9999 gives about 2.65e18 ticks, which int64_t holds.
    if (seconds < -kSeconds1601To1970)
        return {};
    const auto interval = static_cast<uint64_t>((seconds + kSeconds1601To1970) * kTicksPerSecond + f->ticks);
    return utility::datetime::from_interval(interval);
}

}  // namespace io::swagger::client::model

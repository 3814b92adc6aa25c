#pragma once
// Date-time of the accounting tables and their index keys: signed 32-bit
// seconds since 1970 UTC, never negative, 0 = no date. It covers 1970 to
// January 2038; a time outside becomes 0.
#include <compare>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "foundation/mlib/CTime.h"

namespace MLib {

class DTime {
public:
    DTime() = default;
    DTime(const CTime& t) : t_(FromCTime(t)) {}
    DTime& operator=(const CTime& t) { t_ = FromCTime(t); return *this; }
    // "d.m.y h:m:s": groups of digits, any other character ends a group;
    // missing time groups are 0; a year of 0-99 is 20xx. No year group or a
    // year before 1970 gives 0; impossible parts throw std::invalid_argument.
    explicit DTime(std::u16string_view text);

    // The stored value as it stands in a record or index key.
    static DTime FromValue(int32_t seconds) { DTime d; d.t_ = seconds; return d; }
    int32_t GetValue() const { return t_; }

    // Zero-extended.
    CTime ToCTime() const { return CTime(static_cast<int64_t>(static_cast<uint32_t>(t_))); }

    DTime operator+(CTimeSpan d) const { return DTime(ToCTime() + d); }
    DTime operator-(CTimeSpan d) const { return DTime(ToCTime() - d); }
    DTime& operator+=(CTimeSpan d) { return *this = *this + d; }
    DTime& operator-=(CTimeSpan d) { return *this = *this - d; }
    CTimeSpan operator-(DTime o) const { return CTimeSpan(int64_t(t_) - int64_t(o.t_)); }
    auto operator<=>(const DTime&) const = default;

    // 18 January 2038 00:00:00 local time.
    static DTime MaxValue();
    // Days of the local month (February 29 in every year divisible by 4); 0
    // when the date cannot be broken down.
    int GetDaysInMonth() const;
    // 00:00:00 local time of its own day.
    void StripTime();

private:
    // Outside 1970..2038 is 0. Taking only the low 32 bits would also wrap a
    // time after 2106 back into the 1970s.
    static int32_t FromCTime(const CTime& t) {
        const int64_t v = t.GetTime();
        return v < 0 || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
    }

    int32_t t_ = 0;
};

static_assert(sizeof(DTime) == 4);
static_assert(std::is_trivially_copyable_v<DTime>);
static_assert(std::is_standard_layout_v<DTime>);

// Today at 00:00:00 local time (by the injectable clock).
CTime GetToday();
// The same day at 00:00:00 local time.
CTime GetDatePart(const CTime& t);
DTime GetDatePart(const DTime& t);
// Year, month and day of date with hour, minute and second of time (local).
CTime CombineDateAndTime(const CTime& date, const CTime& time);

}  // namespace MLib

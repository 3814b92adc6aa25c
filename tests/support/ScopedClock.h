/*
 * Installs a replacement for the process-wide clock and keeps the previous one to put back, so
 * nested scopes must end in reverse order.
 */
#pragma once
// Pins "now" for a scope: ScopedClock at(CTime(2024, 3, 5, 14, 30, 0).GetTime());
#include <cstdint>
#include <utility>

#include "platform/sys/clock.h"

class ScopedClock {
public:
    explicit ScopedClock(int64_t seconds) : old_(sys::setClock([seconds] { return seconds; })) {}
    // A callable clock may move on between readings.
    explicit ScopedClock(sys::Clock clock) : old_(sys::setClock(std::move(clock))) {}
    ~ScopedClock() { sys::setClock(std::move(old_)); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    sys::Clock old_;
};

#pragma once
// The wall clock, injectable so tests can pin "now" (today's date, journal
// times) without waiting.
#include <cstdint>
#include <functional>

#include "platform/sys/scoped_hook.h"

namespace sys {

using Clock = std::function<int64_t()>;

// Seconds since 1970 UTC.
int64_t nowSeconds();
// Returns the previous clock so a scope can put it back; an empty function
// restores the system clock.
Clock setClock(Clock clock);
// ScopedClock at([] { return seconds; }) pins "now" for the scope.
using ScopedClock = ScopedHook<Clock, &setClock>;

}  // namespace sys

/*
 * Reads the time from one process-wide replaceable function, or from the system clock while that
 * function is empty.
 */
#include "platform/sys/clock.h"

#include <ctime>
#include <utility>

namespace sys {
namespace {
Clock& current() { static Clock f; return f; }
}  // namespace

int64_t nowSeconds() {
    return current() ? current()() : static_cast<int64_t>(std::time(nullptr));
}

Clock setClock(Clock f) { std::swap(current(), f); return f; }

}  // namespace sys

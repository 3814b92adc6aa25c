/*
 * Reads the monotonic clock in seconds, meaningful only as differences.
 */
#include "bench/support/Timing.h"

#include <time.h>

namespace bench {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace bench

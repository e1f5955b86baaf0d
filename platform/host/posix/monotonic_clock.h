#pragma once

// The host's monotonic clock in microseconds: the one reading that the real
// clock, the serial device's timings and the benchmarks' figures share.

#include <ctime>

#include "platform/runtime/clock.h"

namespace platform::posix {

inline Microseconds MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Microseconds>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace platform::posix

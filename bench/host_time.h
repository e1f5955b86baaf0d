#pragma once

// One clock for every figure: CLOCK_MONOTONIC in microseconds, the clock the
// program's own machine time follows.

#include "platform/host/posix/monotonic_clock.h"

namespace bench {

using platform::Microseconds;

inline Microseconds HostNow()
{
    return platform::posix::MonotonicNow();
}

}  // namespace bench

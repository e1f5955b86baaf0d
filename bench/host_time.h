#pragma once

// One clock for every figure: CLOCK_MONOTONIC in microseconds, the clock the
// program's own machine time follows.

#include <cstdint>
#include <ctime>

namespace bench {

using Microseconds = std::int64_t;

inline Microseconds HostNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Microseconds>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace bench

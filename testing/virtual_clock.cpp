/*
 * A wait takes no real time: the clock jumps to the deadline.
 */
#include "testing/virtual_clock.h"

#include <algorithm>

namespace platform::testing {

WaitResult VirtualClock::WaitUntil(Microseconds deadline, std::span<const WaitHandle>)
{
    // A deadline already past leaves the time unchanged.
    if (deadline != Forever)
        now_ = std::max(now_, deadline);
    return AllMayBeReady;
}

}  // namespace platform::testing

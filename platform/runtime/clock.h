#pragma once

// Machine time in microseconds. The emulated hardware and the console's
// pauses run on it: a real clock (platform/host/posix/clock.h) keeps
// pace with the host, a virtual clock (tests) moves only when the machine
// spends or waits, so waits cost no real time.

#include <cstdint>
#include <limits>
#include <span>

#include "platform/runtime/wait_handle.h"

namespace platform {

using Microseconds = std::int64_t;

inline constexpr Microseconds Forever = std::numeric_limits<Microseconds>::max();

using WaitResult = std::uint32_t;
inline constexpr WaitResult AllMayBeReady = ~WaitResult{0};

class Clock {
public:
    virtual ~Clock() = default;

    // Never goes backwards.
    virtual Microseconds Now() = 0;

    // Bus time of one hardware access. A real clock sleeps now and then so that
    // the accesses never run ahead of the host clock.
    virtual void Spend(Microseconds duration) = 0;

    // Waits until `deadline`, or until one of `readable` can be read (a
    // descriptor) or is signalled (a handle), or a break arrives, whichever
    // comes first. NoWaitHandle entries are passed over. Does not burn the CPU.
    // Returns which entries may have something now, a bit each from bit 0
    // for the first: a clear bit means the entry was looked at as the wait
    // ended and had nothing to read and no hang-up. A clock that does not
    // look at its entries so sets every bit.
    virtual WaitResult WaitUntil(Microseconds deadline, std::span<const WaitHandle> readable) = 0;
};

}  // namespace platform

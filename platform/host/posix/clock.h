#pragma once

// Machine time that keeps pace with the host's monotonic clock. Bus time may
// run a little ahead of the host; a wait sleeps in the kernel and ends at a
// deadline, a readable descriptor or a break. A long wait (the pause) ends
// on its deadline: it is woken promptly where the host allows, and spins
// out its last stretch.

#include "platform/host/bus_time.h"
#include "platform/host/posix/prompt_wake_up.h"
#include "platform/runtime/clock.h"

namespace platform::posix {

class HostClock final : public Clock {
public:
    HostClock();
    Microseconds Now() override;
    void Spend(Microseconds duration) override;
    WaitResult WaitUntil(Microseconds deadline, std::span<const int> readable) override;

private:
    Microseconds HostNow() const;

    Microseconds origin_;
    BusTime busTime_;
    PromptWakeUp promptness_;
};

}  // namespace platform::posix

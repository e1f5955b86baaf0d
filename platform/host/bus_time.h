#pragma once

// The machine's time on a host clock: never behind the host's time, and
// ahead of it by what the devices have spent since it last caught up. Both
// hosts' clocks keep it the same way; each reads its own host time.

#include <algorithm>

#include "platform/runtime/clock.h"

namespace platform {

class BusTime {
public:
    // How far bus time may run ahead of the host before the machine sleeps.
    // Sleeping in slices of this size keeps a polling loop off the CPU, and
    // keeps what the devices do within this much of their host time.
    static constexpr Microseconds Slack = 100;

    // Bus time at host time `host`.
    Microseconds At(Microseconds host)
    {
        time_ = std::max(time_, host);
        return time_;
    }

    // Spends `duration` from host time `host` on; how long to sleep for the
    // host to catch up, 0 while bus time is within the slack.
    Microseconds Spend(Microseconds host, Microseconds duration)
    {
        time_ = At(host) + duration;
        const Microseconds ahead = time_ - host;
        return ahead > Slack ? ahead : 0;
    }

private:
    Microseconds time_ = 0;
};

}  // namespace platform

#pragma once

// Machine time for tests: it moves only when the machine spends or waits,
// so waits cost no real time and every run takes the same time.

#include "platform/runtime/clock.h"

namespace platform::testing {

class VirtualClock final : public Clock {
public:
    Microseconds Now() override { return now_; }
    void Spend(Microseconds duration) override { now_ += duration; }
    WaitResult WaitUntil(Microseconds deadline, std::span<const WaitHandle>) override;
    void Advance(Microseconds duration) { now_ += duration; }

private:
    Microseconds now_ = 0;
};

}  // namespace platform::testing

/*
 * A hold runs once before an access; afterwards a forced value replaces what a read gave, and the
 * trace records the replaced value.
 */
#include "testing/test_probe.h"

namespace platform::testing {

void TestProbe::StartTrace()
{
    trace_.clear();
    trace_.reserve(1u << 20);
    tracing_ = true;
}

void TestProbe::ForceRead(std::uint16_t port, std::uint8_t value)
{
    // Replaces an earlier forced port: there is one at a time.
    forcedRead_.emplace(port, value);
}

void TestProbe::HoldBeforeAccess(std::uint16_t port, std::function<void()> hold)
{
    hold_.emplace(port, std::move(hold));
}

void TestProbe::BeforeAccess(std::uint16_t port, bool byBios)
{
    if (hold_ && hold_->first == port && !byBios) {
        const std::function<void()> hold = std::move(hold_->second);
        // Emptied before the call, so an access made inside hold() cannot run it again.
        hold_.reset();
        hold();
    }
}

std::uint8_t TestProbe::AfterAccess(const pc::BusAccess& access)
{
    pc::BusAccess seen = access;
    if (!access.write && forcedRead_ && forcedRead_->first == access.port)
        seen.value = forcedRead_->second;
    if (tracing_)
        trace_.push_back(seen);
    return seen.value;
}

}  // namespace platform::testing

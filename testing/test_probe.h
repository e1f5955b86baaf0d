#pragma once

// The test bench's probe on the emulated PC's bus (platform/pc/machine.h):
// it records the accesses, forces what reads of a port return, and holds
// the program up before an access.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"

namespace platform::testing {

class TestProbe final : public pc::BusProbe {
public:
    // From now on every access is recorded, the earlier ones forgotten.
    void StartTrace();
    const std::vector<pc::BusAccess>& Trace() const { return trace_; }

    // Reads of `port` return `value` whatever the devices say, as a clip on
    // the data lines would force them.
    void ForceRead(std::uint16_t port, std::uint8_t value);

    // `hold` runs once, just before the program's next access to `port`
    // (the BIOS's own do not count). It may let machine time pass with
    // IdleUntil, the devices running and interrupts taken meanwhile, as
    // while another bus master has the bus.
    void HoldBeforeAccess(std::uint16_t port, std::function<void()> hold);

    void BeforeAccess(std::uint16_t port, bool byBios) override;
    std::uint8_t AfterAccess(const pc::BusAccess& access) override;

private:
    bool tracing_ = false;
    std::vector<pc::BusAccess> trace_;
    std::optional<std::pair<std::uint16_t, std::uint8_t>> forcedRead_;
    std::optional<std::pair<std::uint16_t, std::function<void()>>> hold_;
};

}  // namespace platform::testing

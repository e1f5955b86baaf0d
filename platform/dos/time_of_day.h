#pragma once

// The time of day, as far as the system needs it: the hour.

#include <cstdint>
#include <optional>

// The local hour of the system clock, 0 to 23.
std::uint8_t CurrentHour();

namespace platform {

// Fixes the hour CurrentHour gives (taken mod 24), for tests; std::nullopt
// gives the system clock back.
void InjectHour(std::optional<std::uint8_t> hour);

}  // namespace platform

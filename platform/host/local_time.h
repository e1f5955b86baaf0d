#pragma once

// The host's clock as the time of day (platform/dos/time_of_day.h) reads it.

#include <cstdint>
#include <optional>

namespace platform {

// The local hour of the system clock, 0 to 23.
std::uint8_t LocalHour();

// Fixes the hour LocalHour gives (taken mod 24), for tests; std::nullopt
// gives the system clock back.
void InjectHour(std::optional<std::uint8_t> hour);

// The system clock's local hour, as the host backend reads it.
std::uint8_t SystemLocalHour();

}  // namespace platform

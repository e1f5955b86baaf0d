#pragma once

// The host's clock as the time of day (platform/dos/time_of_day.h) reads it.

#include <cstdint>

namespace platform {

// The local hour of the system clock, 0 to 23, as the host backend reads it.
std::uint8_t LocalHour();

}  // namespace platform

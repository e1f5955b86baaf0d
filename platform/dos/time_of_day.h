#pragma once

// The time of day, as far as the system needs it: the hour.

#include <cstdint>

// The local hour of the system clock, 0 to 23.
std::uint8_t CurrentHour();

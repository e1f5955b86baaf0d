#pragma once

// The hour of the day as a test fixes it. A test program that links this
// (the object library rttyoff_injected_hour) gets its CurrentHour in place
// of the face's (platform/dos/time_of_day.h): the hour fixed here, or, while
// none is, the system clock's.

#include <cstdint>
#include <optional>

namespace platform::testing {

// Fixes the hour CurrentHour gives (taken mod 24); std::nullopt gives the
// system clock back.
void InjectHour(std::optional<std::uint8_t> hour);

}  // namespace platform::testing

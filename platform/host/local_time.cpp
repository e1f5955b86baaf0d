/*
 * Gives the local hour from the system clock unless a test has injected one.
 */
#include "platform/host/local_time.h"

namespace platform {
namespace {

constexpr int HoursPerDay = 24;

std::optional<std::uint8_t> injectedHour;

}  // namespace

std::uint8_t LocalHour()
{
    return injectedHour ? *injectedHour : SystemLocalHour();
}

void InjectHour(std::optional<std::uint8_t> hour)
{
    // Wrapped when stored, so 25 reads as 1.
    if (hour)
        injectedHour = static_cast<std::uint8_t>(*hour % HoursPerDay);
    else
        injectedHour.reset();
}

}  // namespace platform

#include "testing/injected_hour.h"

#include "platform/dos/time_of_day.h"
#include "platform/host/local_time.h"

namespace platform::testing {
namespace {

constexpr int HoursPerDay = 24;

std::optional<std::uint8_t> injectedHour;

}  // namespace

void InjectHour(std::optional<std::uint8_t> hour)
{
    if (hour)
        injectedHour = static_cast<std::uint8_t>(*hour % HoursPerDay);
    else
        injectedHour.reset();
}

}  // namespace platform::testing

// Stands in for the face's, which this object keeps out of the test program.
std::uint8_t CurrentHour()
{
    const auto& injected = platform::testing::injectedHour;
    return injected ? *injected : platform::LocalHour();
}

#include "platform/host/local_time.h"

#include <ctime>

namespace platform {
namespace {

constexpr int HoursPerDay = 24;

std::optional<std::uint8_t> injectedHour;

}  // namespace

std::uint8_t LocalHour()
{
    if (injectedHour)
        return *injectedHour;
    const std::time_t now = std::time(nullptr);
    // localtime_r need not look at the time zone again; tzset makes it do so.
    tzset();
    std::tm clock{};
    if (localtime_r(&now, &clock) == nullptr && gmtime_r(&now, &clock) == nullptr)
        return 0;
    return static_cast<std::uint8_t>(clock.tm_hour);
}

void InjectHour(std::optional<std::uint8_t> hour)
{
    if (hour)
        injectedHour = static_cast<std::uint8_t>(*hour % HoursPerDay);
    else
        injectedHour.reset();
}

}  // namespace platform

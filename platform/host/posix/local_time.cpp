#include "platform/host/local_time.h"

#include <ctime>

namespace platform {

std::uint8_t LocalHour()
{
    const std::time_t now = std::time(nullptr);
    // localtime_r need not look at the time zone again; tzset makes it do so.
    tzset();
    std::tm clock{};
    if (localtime_r(&now, &clock) == nullptr && gmtime_r(&now, &clock) == nullptr)
        return 0;
    return static_cast<std::uint8_t>(clock.tm_hour);
}

}  // namespace platform

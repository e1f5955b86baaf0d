/*
 * Takes the hour from the Windows local time.
 */
#include "platform/host/local_time.h"

#include <windows.h>

namespace platform {

// From 0 to 23, so the cast loses nothing.
std::uint8_t LocalHour()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return static_cast<std::uint8_t>(now.wHour);
}

}  // namespace platform

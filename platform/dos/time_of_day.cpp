/*
 * Passes on the host's local hour, asked afresh each time.
 */
#include "platform/dos/time_of_day.h"

#include "platform/host/local_time.h"

std::uint8_t CurrentHour()
{
    return platform::LocalHour();
}

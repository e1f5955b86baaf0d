#pragma once

// What the first-run interview takes for an answer, and what CONFIG.DAT
// keeps of it. The interview asks again for anything else, and `rttyoff
// --setup` refuses it, so a record made either way is the same. These are
// rules only, with no state, so the platform's start-up can apply them too.

#include <cstdint>
#include <optional>
#include <string_view>

#include "station/station_values.h"

// 0 is a demonstration run; 3 and 4 open COM1, as on a PC without them.
inline constexpr std::int16_t LowestPort = 0;
inline constexpr std::int16_t HighestPort = 4;

// The GMT hour is an hour of the clock.
inline constexpr std::int16_t FirstHour = 0;
inline constexpr std::int16_t LastHour = 23;

constexpr bool IsPortAnswer(long port)
{
    return port >= LowestPort && port <= HighestPort;
}

constexpr bool IsGmtHourAnswer(long hour)
{
    return hour >= FirstHour && hour <= LastHour;
}

// The model a typed line names: exactly "525" or "535", nothing before or
// after it.
constexpr std::optional<std::int16_t> ModelNamed(std::string_view line)
{
    if (line == "525")
        return Model525;
    if (line == "535")
        return Model535;
    return std::nullopt;
}

// Only a 525 can have a KIWA MAP unit; a 535 is stored without.
constexpr bool AsksForMapUnit(std::int16_t receiverType)
{
    return receiverType == Model525;
}

// GMT hour minus local hour, formed without overflow and cut to the
// record's 8 bits: not folded into -12 ... +12, and not wrapped at
// midnight. The stations' other programs read this byte as it is, and a
// difference of +23 near midnight means the same hour to them as -1.
constexpr std::int8_t GmtOffsetFor(std::int16_t gmtHour, std::uint8_t localHour)
{
    const int offset = gmtHour - static_cast<int>(localHour);
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(offset & 0xFF));
}

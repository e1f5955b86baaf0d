#pragma once

// The receivers this program knows: the line speed and framing each speaks,
// and whether a command ends with a carriage return. The receiver link opens
// the line by these; the start-up shows them with --show.

#include <array>
#include <cstdint>
#include <optional>

#include "station/station_values.h"

struct ReceiverModel {
    std::int16_t receiverType;
    std::uint16_t baud;
    char parity;  // as ComOpen takes it: 'N' for none
    std::uint8_t dataBits;
    std::uint8_t stopBits;
    bool commandsEndWithReturn;
};

inline constexpr std::array<ReceiverModel, 2> ReceiverModels{{
    {Model525, 1200, 'N', 8, 1, false},
    {Model535, 4800, 'N', 8, 1, true},
}};

// None for a model this program does not know: no receiver it was written
// for speaks at any other speed or framing.
constexpr std::optional<ReceiverModel> KnownModel(std::int16_t receiverType)
{
    for (const ReceiverModel& model : ReceiverModels) {
        if (model.receiverType == receiverType)
            return model;
    }
    return std::nullopt;
}

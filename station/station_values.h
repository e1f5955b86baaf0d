#pragma once

// The station's settings as values: what CONFIG.DAT describes, in the order
// the program keeps them, and the receiver models it knows.

#include <cstdint>

struct StationSettingsValues {
    std::uint8_t HasMapUnit;    // 0 or 1: a KIWA MAP unit is fitted
    std::uint8_t ComPort;       // serial port number; 0 = demonstration mode
    std::int16_t ReceiverType;  // receiver model, 525 or 535
    std::int8_t GmtOffset;      // GMT hour minus local hour when the file was made
};

inline constexpr std::int16_t Model525 = 525;
inline constexpr std::int16_t Model535 = 535;

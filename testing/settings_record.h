#pragma once

// CONFIG.DAT as a test writes it or expects to find it: the station
// settings' 5-byte record. The port (1 byte), the receiver model (2 bytes,
// little-endian), the KIWA MAP unit (1 byte) and GMT hour minus local hour
// (1 byte, two's complement).

#include <cstdint>
#include <string>

namespace platform::testing {

inline std::string SettingsRecord(std::uint8_t port, std::int16_t model, std::uint8_t mapUnit = 0,
                                  std::int8_t offset = 0)
{
    return std::string{static_cast<char>(port), static_cast<char>(model & 0xFF), static_cast<char>(model >> 8),
                       static_cast<char>(mapUnit), static_cast<char>(offset)};
}

}  // namespace platform::testing

#pragma once

// CONFIG.DAT: one record of 5 bytes, no gaps, multi-byte values
// little-endian. Its field order differs from that of the station settings.

#include <cstdint>

struct ConfigRecord {
    std::uint8_t ComPort;            // offset 0
    std::uint8_t ReceiverType[2];    // offset 1, little-endian: 525 is 0D 02
    std::uint8_t HasMapUnit;         // offset 3, 0 or 1
    std::int8_t GmtOffset;           // offset 4, two's complement
};

static_assert(sizeof(ConfigRecord) == 5, "CONFIG.DAT holds 5-byte records");

inline constexpr std::uint16_t ConfigRecordSize = sizeof(ConfigRecord);

inline std::int16_t ReceiverTypeOf(const ConfigRecord& record)
{
    return static_cast<std::int16_t>(record.ReceiverType[0] | record.ReceiverType[1] << 8);
}

inline void SetReceiverType(ConfigRecord& record, std::int16_t receiverType)
{
    const auto value = static_cast<std::uint16_t>(receiverType);
    record.ReceiverType[0] = static_cast<std::uint8_t>(value & 0xFF);
    record.ReceiverType[1] = static_cast<std::uint8_t>(value >> 8);
}

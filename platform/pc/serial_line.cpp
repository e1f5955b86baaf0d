#include "platform/pc/serial_line.h"

namespace platform::pc {

Microseconds LineSettings::CharacterTime() const
{
    const std::uint32_t baud = Baud();
    if (baud == 0)
        return Forever;
    const std::uint32_t bits = 1u + dataBits + (parity == Parity::None ? 0u : 1u) + stopBits;
    // Rounded up, so a byte is never taken as sent before its last stop bit.
    return static_cast<Microseconds>((bits * 1'000'000u + baud - 1) / baud);
}

}  // namespace platform::pc

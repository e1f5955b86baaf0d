#include "platform/pc/serial_line.h"

#include <cstddef>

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

std::string LineSettings::Describe() const
{
    static constexpr char ParityLetters[] = {'N', 'O', 'E', 'M', 'S'};
    return std::to_string(Baud()) + " " + std::to_string(dataBits) +
           ParityLetters[static_cast<std::size_t>(parity)] + std::to_string(stopBits);
}

}  // namespace platform::pc

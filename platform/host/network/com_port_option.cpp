/*
 * Turns serial line settings into the payloads and values of Telnet's COM port option, and reads
 * the server's messages back. Outgoing payloads start with the command byte; incoming ones carry
 * the command raised by ServerReplyOffset, which ReadServerMessage takes off again. Telnet framing
 * is not done here: a byte of 255 in a payload is not doubled.
 */
#include "platform/host/network/com_port_option.h"

#include <algorithm>

namespace platform::network::rfc2217 {

Payload Payload::Byte(Command command, std::uint8_t value)
{
    Payload payload;
    payload.bytes_ = {static_cast<std::uint8_t>(command), value};
    payload.size_ = 2;
    return payload;
}

Payload Payload::BaudRate(std::uint32_t baud)
{
    Payload payload;
    // Highest byte first: 9600 is 0x2580 and goes out as 0, 0, 0x25, 0x80.
    payload.bytes_ = {static_cast<std::uint8_t>(Command::SetBaudRate), static_cast<std::uint8_t>(baud >> 24),
                      static_cast<std::uint8_t>(baud >> 16), static_cast<std::uint8_t>(baud >> 8),
                      static_cast<std::uint8_t>(baud)};
    payload.size_ = 5;
    return payload;
}

std::uint8_t DataSizeValue(const pc::LineSettings& settings)
{
    // The value is the word length itself; one out of range goes to the nearest end, so 4 becomes
    // 5.
    return std::clamp<std::uint8_t>(settings.dataBits, 5, 8);
}

std::uint8_t ParityValueOf(pc::Parity parity)
{
    switch (parity) {
    case pc::Parity::Odd:
        return ParityValue::Odd;
    case pc::Parity::Even:
        return ParityValue::Even;
    case pc::Parity::Mark:
        return ParityValue::Mark;
    case pc::Parity::Space:
        return ParityValue::Space;
    case pc::Parity::None:
        break;
    }
    return ParityValue::None;
}

std::uint8_t StopSizeValueOf(const pc::LineSettings& settings)
{
    // The 8250's second stop bit is one and a half with five-bit words.
    if (settings.stopBits != 2)
        return StopSizeValue::One;
    return settings.dataBits == 5 ? StopSizeValue::OneAndAHalf : StopSizeValue::Two;
}

std::optional<ServerMessage> ReadServerMessage(std::span<const std::uint8_t> payload)
{
    if (payload.empty() || payload[0] < ServerReplyOffset)
        return std::nullopt;
    const auto command = static_cast<Command>(payload[0] - ServerReplyOffset);
    // The check above keeps the subtraction from going below zero; this one refuses signatures and
    // anything beyond PurgeData.
    if (command == Command::Signature || payload[0] > ServerReplyOffset + static_cast<std::uint8_t>(Command::PurgeData))
        return std::nullopt;
    if (command == Command::SetBaudRate) {
        // The command byte and four bytes of rate; bytes after them are ignored.
        if (payload.size() < 5)
            return std::nullopt;
        return ServerMessage{command, static_cast<std::uint32_t>(payload[1]) << 24 |
                                          static_cast<std::uint32_t>(payload[2]) << 16 |
                                          static_cast<std::uint32_t>(payload[3]) << 8 | payload[4]};
    }
    // FLOWCONTROL-SUSPEND and -RESUME carry no value.
    if (command == Command::FlowControlSuspend || command == Command::FlowControlResume)
        return ServerMessage{command, 0};
    if (payload.size() < 2)
        return std::nullopt;
    return ServerMessage{command, payload[1]};
}

}  // namespace platform::network::rfc2217

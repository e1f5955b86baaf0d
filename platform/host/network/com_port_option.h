#pragma once

// The COM-PORT-OPTION of RFC 2217: the telnet option (44) through which a
// client sets a remote serial port's speed, framing and control lines, and
// hears its modem and line state. These are the subnegotiation payloads,
// the bytes between IAC SB 44 and IAC SE before the telnet layer doubles
// any IAC among them. A server answers each command with the command's
// code plus 100 and the value it now has.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/pc/serial_line.h"

namespace platform::network::rfc2217 {

inline constexpr std::uint8_t ComPortOption = 44;
inline constexpr std::uint8_t ServerReplyOffset = 100;

enum class Command : std::uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};

// Values of SET-CONTROL.
enum class Control : std::uint8_t {
    RequestFlowControl = 0,
    NoFlowControl = 1,
    SetBreakOn = 5,
    SetBreakOff = 6,
    RequestDtr = 7,
    SetDtrOn = 8,
    SetDtrOff = 9,
    RequestRts = 10,
    SetRtsOn = 11,
    SetRtsOff = 12,
};

namespace ParityValue {
inline constexpr std::uint8_t None = 1;
inline constexpr std::uint8_t Odd = 2;
inline constexpr std::uint8_t Even = 3;
inline constexpr std::uint8_t Mark = 4;
inline constexpr std::uint8_t Space = 5;
}  // namespace ParityValue

namespace StopSizeValue {
inline constexpr std::uint8_t One = 1;
inline constexpr std::uint8_t Two = 2;
inline constexpr std::uint8_t OneAndAHalf = 3;
}  // namespace StopSizeValue

namespace LineStateBit {
inline constexpr std::uint8_t DataReady = 0x01;
inline constexpr std::uint8_t OverrunError = 0x02;
inline constexpr std::uint8_t ParityError = 0x04;
inline constexpr std::uint8_t FramingError = 0x08;
inline constexpr std::uint8_t BreakDetect = 0x10;
inline constexpr std::uint8_t TransferHoldingEmpty = 0x20;
inline constexpr std::uint8_t TransferShiftEmpty = 0x40;
inline constexpr std::uint8_t TimeoutError = 0x80;
}  // namespace LineStateBit

namespace ModemStateBit {
inline constexpr std::uint8_t DeltaClearToSend = 0x01;
inline constexpr std::uint8_t DeltaDataSetReady = 0x02;
inline constexpr std::uint8_t TrailingEdgeRing = 0x04;
inline constexpr std::uint8_t DeltaCarrierDetect = 0x08;
inline constexpr std::uint8_t ClearToSend = 0x10;
inline constexpr std::uint8_t DataSetReady = 0x20;
inline constexpr std::uint8_t RingIndicator = 0x40;
inline constexpr std::uint8_t CarrierDetect = 0x80;
inline constexpr std::uint8_t Lines = 0xF0;
}  // namespace ModemStateBit

// One command's payload: its code and a value of one byte, or of four for
// the speed (network byte order).
class Payload {
public:
    std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), size_}; }

    static Payload Byte(Command command, std::uint8_t value);
    static Payload BaudRate(std::uint32_t baud);
    static Payload SetControl(Control control) { return Byte(Command::SetControl, static_cast<std::uint8_t>(control)); }

private:
    std::array<std::uint8_t, 5> bytes_{};
    std::size_t size_ = 0;
};

// The UART's framing in the option's own values.
std::uint8_t DataSizeValue(const pc::LineSettings& settings);
std::uint8_t ParityValueOf(pc::Parity parity);
std::uint8_t StopSizeValueOf(const pc::LineSettings& settings);

// What a server sent: a reply (its command is the client's, without the
// offset) or a notification of its own.
struct ServerMessage {
    Command command = Command::Signature;
    std::uint32_t value = 0;  // the byte, or the speed
};

// Nothing for a payload that is not a server's (no offset), that is too
// short for its command, or a signature (text, of no use here).
std::optional<ServerMessage> ReadServerMessage(std::span<const std::uint8_t> payload);

}  // namespace platform::network::rfc2217

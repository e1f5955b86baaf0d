#pragma once

// The far side of a UART: what its pins are wired to. On the host that is a
// serial device (termios); in tests a line held in memory. The UART model
// drives it from its registers and never sees what stands behind it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"

namespace platform::pc {

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };

struct LineSettings {
    std::uint16_t divisor = 0;  // of the 1.8432 MHz / 16 = 115200 Hz clock
    std::uint8_t dataBits = 5;
    Parity parity = Parity::None;
    std::uint8_t stopBits = 1;  // 2 stands for 1.5 with 5-bit words, as the 8250 does
    bool breakOn = false;

    // 0 when the divisor is 0 (the UART then does not clock at all).
    std::uint32_t Baud() const { return divisor == 0 ? 0 : 115200u / divisor; }
    // Start bit, data bits, parity bit and stop bits, at the programmed speed.
    Microseconds CharacterTime() const;
    // "4800 8N1".
    std::string Describe() const;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// A character at the slowest BIOS speed (110 baud, eleven bits): what bounds
// a character's time on a line before the program has set a speed.
inline constexpr Microseconds SlowestCharacterTime = 100'000;

struct ModemControlLines {
    bool dataTerminalReady = false;
    bool requestToSend = false;
    friend bool operator==(const ModemControlLines&, const ModemControlLines&) = default;
};

struct ModemStatusLines {
    bool clearToSend = false;
    bool dataSetReady = false;
    bool ringIndicator = false;
    bool dataCarrierDetect = false;
    friend bool operator==(const ModemStatusLines&, const ModemStatusLines&) = default;
};

// A byte the device took has left only once its output has drained with no
// hang-up or error before; until then the UART's transmitter stays busy.
enum class OutputState : std::uint8_t {
    Drained,   // gone out: nothing of it is queued, and the line is whole
    Draining,  // still queued in the device
    Lost,      // the device hung up or failed first, or stopped draining: it never leaves
};

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Whether the device is fitted at all; the BIOS lists only fitted ports.
    virtual bool Exists() = 0;
    // Called when the UART is first touched. False leaves the UART absent.
    virtual bool Attach() = 0;
    // Why the line could not be used, for the operator; empty when it could.
    virtual std::string FailureReason() const = 0;
    // The host device behind the line, for messages.
    virtual std::string DeviceName() const = 0;
    // What the operator should know of a line that works, said once at the
    // end of the run (settings that could not be passed on, say).
    virtual std::vector<std::string> Notices() const { return {}; }

    virtual void Configure(const LineSettings& settings) = 0;
    virtual void SetModemControl(const ModemControlLines& lines) = 0;
    virtual ModemStatusLines ModemStatus(Microseconds now) = 0;

    // Offers the device the byte the UART starts shifting out now (the UART
    // has already paced it). True when the device took it; false when it
    // could not (its output queue is full, or the line is dead), in which
    // case the line keeps nothing and the UART offers the byte again later.
    [[nodiscard]] virtual bool Transmit(std::uint8_t byte, Microseconds now) = 0;
    // What became of the last byte the device took; asked once its
    // character time has passed, and again while it is still draining.
    virtual OutputState Output(Microseconds now) = 0;
    // Whether everything the device took has also left the port at the far
    // end of the line. A device that passes bytes on (a port server on the
    // network) has them leave its own side at once, while the port it serves
    // shifts them out later; the UART shows its transmitter empty (TEMT)
    // only once that port is done, and THRE as soon as Output says Drained.
    // Asked after Output said Drained, and again while Draining. A device
    // that is itself the port has no far end to wait for.
    virtual OutputState FarEndOutput(Microseconds /*now*/) { return OutputState::Drained; }
    // While the far end drains: the moment by which FarEndOutput will have
    // said Drained or Lost. Forever when the line cannot bound it.
    virtual Microseconds FarEndDeadline() const { return Forever; }

    // The next byte the far end has sent, if one has arrived by `now`.
    virtual std::optional<std::uint8_t> Receive(Microseconds now) = 0;
    // When a byte already known to the line becomes receivable; Forever when none.
    virtual Microseconds NextReceiveTime() const = 0;
    // A descriptor (a handle on Windows) that turns readable when bytes
    // arrive, or NoWaitHandle.
    virtual WaitHandle ReadableDescriptor() const { return NoWaitHandle; }

    // A line read in batches does not wake the machine for each byte that
    // arrives: the machine sleeps through their arrival, then asks here how
    // many came meanwhile and hands them to the UART at their own times, one
    // character time apart, as if it had been awake. A line that is not
    // (its descriptor wakes the machine) says false and is never asked.
    virtual bool ReceivesInBatches() const { return false; }
    // The bytes that have arrived by `now` and not been received yet, after
    // taking in what the device holds.
    virtual std::size_t TakeUpArrivals(Microseconds /*now*/) { return 0; }
    // A wait that ended at `now` found the readable descriptor with nothing
    // to read and no hang-up: as good as the line's own look at that moment.
    virtual void FoundEmpty(Microseconds /*now*/) {}

    // Puts the device back as it was found.
    virtual void Detach() = 0;
};

}  // namespace platform::pc

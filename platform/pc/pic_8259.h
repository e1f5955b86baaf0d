#pragma once

// Intel 8259A programmable interrupt controller: the PC's master controller
// at ports 0x20 (command) and 0x21 (data), IRQ 0 to 7, fixed priority with
// IRQ 0 highest, initialised by the BIOS for vectors 08h to 0Fh.

#include <cstdint>
#include <optional>

#include "platform/pc/port_definitions.h"

namespace platform::pc {

class Pic8259 {
public:
    Pic8259() = default;

    std::uint8_t Read(std::uint16_t port) const;
    void Write(std::uint16_t port, std::uint8_t value);

    // The level of request input `irq`. In edge-triggered mode (the PC's) a
    // rising edge latches the request; the input must stay high until it is
    // acknowledged.
    void SetRequestLine(int irq, bool level);

    // The request the controller would present to the processor now: the
    // highest-priority unmasked request not blocked by one in service.
    std::optional<int> PendingRequest() const;

    // The processor's interrupt acknowledge: the request moves into service
    // and the vector number is returned.
    std::uint8_t Acknowledge(int irq);

    std::uint8_t InterruptMask() const { return imr_; }
    std::uint8_t InService() const { return isr_; }
    std::uint8_t Requests() const;
    std::uint8_t VectorBase() const { return vectorBase_; }

private:
    enum class InitStep : std::uint8_t { Done, Icw2, Icw3, Icw4 };

    void WriteCommand(std::uint8_t value);
    void WriteData(std::uint8_t value);

    std::uint8_t imr_ = 0xB8;  // as the BIOS leaves it: IRQ 3, 4, 5 and 7 masked
    std::uint8_t isr_ = 0;
    std::uint8_t edgeLatch_ = 0;
    std::uint8_t lineLevel_ = 0;
    std::uint8_t vectorBase_ = FirstHardwareVector;
    bool levelTriggered_ = false;
    bool readInService_ = false;
    bool needsIcw4_ = false;
    bool single_ = true;
    InitStep initStep_ = InitStep::Done;
};

}  // namespace platform::pc

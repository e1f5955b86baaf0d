/*
 * Keeps the controller's registers as bit masks, one bit for each IRQ, and decides which request
 * reaches the processor. Devices set input levels, PendingRequest picks a level, Acknowledge moves
 * it into service, and an end-of-interrupt command releases it. Initialisation is a sequence: a
 * first command word, then data writes that are read according to the step reached.
 */
#include "platform/pc/pic_8259.h"

namespace platform::pc {
namespace {

constexpr std::uint8_t Bit(int irq)
{
    return static_cast<std::uint8_t>(1u << irq);
}

}  // namespace

std::uint8_t Pic8259::Requests() const
{
    // Edge mode: a latched edge counts only while the input is still high.
    return levelTriggered_ ? lineLevel_ : static_cast<std::uint8_t>(edgeLatch_ & lineLevel_);
}

std::uint8_t Pic8259::Read(std::uint16_t port) const
{
    if (port == PicPort::Data)
        return imr_;
    return readInService_ ? isr_ : Requests();
}

void Pic8259::Write(std::uint16_t port, std::uint8_t value)
{
    if (port == PicPort::Data)
        WriteData(value);
    else
        WriteCommand(value);
}

void Pic8259::WriteCommand(std::uint8_t value)
{
    if (value & PicCommand::Icw1) {
        // The mask is cleared too, so every level is open until a new mask is written. Input
        // levels are kept: in edge mode an input already high must fall and rise again to request.
        imr_ = 0;
        isr_ = 0;
        edgeLatch_ = 0;
        readInService_ = false;
        levelTriggered_ = (value & PicCommand::Icw1LevelTriggered) != 0;
        single_ = (value & PicCommand::Icw1Single) != 0;
        needsIcw4_ = (value & PicCommand::Icw1NeedsIcw4) != 0;
        initStep_ = InitStep::Icw2;
        return;
    }
    if ((value & 0x18) == PicCommand::Ocw3) {
        if (value & PicCommand::Ocw3ReadRegister)
            readInService_ = (value & PicCommand::Ocw3ReadInService) != 0;
        return;
    }
    // OCW2. Rotation is not modelled: the PC runs fixed priority.
    if ((value & PicCommand::Ocw2EndOfInterrupt) == 0)
        return;
    if (value & PicCommand::Ocw2Specific) {
        isr_ &= static_cast<std::uint8_t>(~Bit(value & PicCommand::Ocw2LevelMask));
        return;
    }
    // Releases the highest priority in service: with IRQ 3 nested over IRQ 4, 18h becomes 10h.
    for (int irq = 0; irq < 8; ++irq) {
        if (isr_ & Bit(irq)) {
            isr_ &= static_cast<std::uint8_t>(~Bit(irq));
            return;
        }
    }
}

void Pic8259::WriteData(std::uint8_t value)
{
    switch (initStep_) {
    case InitStep::Done:
        imr_ = value;  // OCW1
        return;
    case InitStep::Icw2:
        // The low three bits are left for the IRQ number.
        vectorBase_ = value & 0xF8;
        initStep_ = !single_ ? InitStep::Icw3 : (needsIcw4_ ? InitStep::Icw4 : InitStep::Done);
        return;
    case InitStep::Icw3:
        // The word's value is ignored; only the sequence advances.
        initStep_ = needsIcw4_ ? InitStep::Icw4 : InitStep::Done;
        return;
    case InitStep::Icw4:
        initStep_ = InitStep::Done;
        return;
    }
}

void Pic8259::SetRequestLine(int irq, bool level)
{
    const std::uint8_t bit = Bit(irq);
    // Only a rise latches, so repeating a high level adds no request.
    if (level && (lineLevel_ & bit) == 0)
        edgeLatch_ |= bit;
    if (level)
        lineLevel_ |= bit;
    else
        lineLevel_ &= static_cast<std::uint8_t>(~bit);
}

std::optional<int> Pic8259::PendingRequest() const
{
    const std::uint8_t requests = Requests() & static_cast<std::uint8_t>(~imr_);
    if (requests == 0)
        return std::nullopt;  // the usual answer, with nothing to look through
    for (int irq = 0; irq < 8; ++irq) {
        // Tested before the request, so a level cannot interrupt itself: with IRQ 4 in service,
        // IRQ 3 passes and IRQ 4 waits.
        if (isr_ & Bit(irq))
            return std::nullopt;  // this level and all below it wait for its end of interrupt
        if (requests & Bit(irq))
            return irq;
    }
    return std::nullopt;
}

std::uint8_t Pic8259::Acknowledge(int irq)
{
    const std::uint8_t bit = Bit(irq);
    isr_ |= bit;
    // An input that stays high needs a new edge to request again in edge mode.
    edgeLatch_ &= static_cast<std::uint8_t>(~bit);
    return static_cast<std::uint8_t>(vectorBase_ + irq);
}

}  // namespace platform::pc

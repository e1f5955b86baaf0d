#include "platform/pc/machine.h"

#include <algorithm>

namespace platform::pc {
namespace {

// INT 14h speed field (bits 7-5 of the parameter byte) to 8250 divisor,
// 110 to 9600 baud, as in the PC BIOS listing.
constexpr std::array<std::uint16_t, 8> BiosDivisors{1047, 768, 384, 192, 96, 48, 24, 12};

// Two characters (one in flight, one waiting) at 110 baud, the slowest BIOS speed.
constexpr Microseconds ShutdownDrainLimit = 250'000;

void IgnoredInterrupt()
{
}

}  // namespace

Machine* Machine::interrupted_ = nullptr;

Machine::Machine(Clock& clock, SerialLine* com1, SerialLine* com2)
    : clock_(clock), lines_{com1, com2}, uarts_{Uart8250(com1), Uart8250(com2)}
{
    vectors_.fill(IgnoredInterrupt);
    for (int irq = 0; irq < 8; ++irq)
        vectors_[FirstHardwareVector + irq] = UnexpectedHardwareInterrupt;
}

void Machine::ListPort(std::size_t index)
{
    // The POST lists a port in the BIOS data area only when it finds the
    // card; a line is asked whether it is fitted once its word is read.
    if (portListed_[index])
        return;
    portListed_[index] = true;
    if (lines_[index] != nullptr && lines_[index]->Exists()) {
        biosData_[index * 2] = SerialPortBase[index] & 0xFF;
        biosData_[index * 2 + 1] = SerialPortBase[index] >> 8;
    }
}

Machine::~Machine()
{
    Shutdown();
}

std::uint8_t Machine::In(std::uint16_t port)
{
    return Access(port, 0, false);
}

void Machine::Out(std::uint16_t port, std::uint8_t value)
{
    Access(port, value, true);
}

std::uint8_t Machine::Access(std::uint16_t port, std::uint8_t value, bool write)
{
    if (probe_ != nullptr)
        probe_->BeforeAccess(port, biosCalling_);
    if (catchUpTime_) {
        *catchUpTime_ += BusCycle;  // spent back then, while the machine slept
    } else {
        clock_.Spend(BusCycle);
        if (!write && WaitingForTransmitter(port))
            IdleUntil(Forever);
    }
    const Microseconds now = DeviceNow();
    std::uint8_t result = 0xFF;

    switch (port) {
    case PicPort::Command:
    case PicPort::Data:
        if (write)
            pic_.Write(port, value);
        else
            result = pic_.Read(port);
        break;
    default:
        for (std::size_t index = 0; index < uarts_.size(); ++index) {
            const std::uint16_t base = SerialPortBase[index];
            if (port >= base && port < base + SerialPortSpan) {
                const auto offset = static_cast<std::uint8_t>(port - base);
                if (write)
                    uarts_[index].Write(offset, value, now);
                else
                    result = uarts_[index].Read(offset, now);
            }
        }
        break;
    }

    if (probe_ != nullptr)
        result = probe_->AfterAccess(BusAccess{now, port, write ? value : result, write, biosCalling_});
    previousRead_ = write ? std::nullopt : std::optional<PortValue>{{port, result}};
    UpdateDevices(now);  // the moment of this access
    DeliverInterrupts();
    return result;
}

bool Machine::WaitingForTransmitter(std::uint16_t port) const
{
    // The same line status read again after it showed the transmitter busy:
    // the program is polling for THRE. While the character in flight has a
    // known end, every further read until then (or until another device
    // event) would find the same, so the bus idles instead of spinning the
    // host through each read of the wait. A transmitter stalled on the host
    // (a byte the device has not taken, output draining past its character
    // time, a byte lost) has no such end: its wait runs read by read, each
    // read a bus cycle, to the driver's time-out, as on a PC whose UART never
    // empties.
    // The same holds for a wait for TEMT while the port at the far end of
    // a line drains what the device sent on: the line bounds that wait.
    if (!previousRead_ || previousRead_->port != port)
        return false;
    const std::uint8_t status = previousRead_->value;
    for (std::size_t index = 0; index < uarts_.size(); ++index) {
        if (port != SerialPortBase[index] + UartRegister::LineStatus)
            continue;
        if ((status & LineStatusBit::TransmitterHoldingEmpty) == 0)
            return uarts_[index].CharacterEndKnown();
        return (status & LineStatusBit::TransmitterEmpty) == 0 && uarts_[index].FarEndEndKnown();
    }
    return false;
}

void Machine::DisableInterrupts()
{
    interruptsEnabled_ = false;
}

void Machine::EnableInterrupts()
{
    interruptsEnabled_ = true;
    DeliverInterrupts();
}

std::uint16_t Machine::ReadBiosDataWord(std::uint16_t offset)
{
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const std::uint16_t listed = static_cast<std::uint16_t>(index * 2);
        if ((offset & 0xFF) == listed || ((offset + 1) & 0xFF) == listed || (offset & 0xFF) == listed + 1)
            ListPort(index);
    }
    const std::uint16_t word = static_cast<std::uint16_t>(
        biosData_[offset & 0xFF] | biosData_[(offset + 1) & 0xFF] << 8);
    if (word == 0 && offset < 2 * SerialPortCount && offset % 2 == 0)
        unlistedPortAsked_[offset / 2] = true;
    return word;
}

std::uint16_t Machine::BiosComInit(std::uint16_t portNumber, std::uint16_t parameters)
{
    lastBiosComInit_ = BiosComInitCall{portNumber, parameters};
    if (portNumber >= 4)
        return 0;
    const std::uint16_t base = ReadBiosDataWord(static_cast<std::uint16_t>(portNumber * 2));
    if (base == 0)
        return 0;  // no such port: the BIOS returns without touching anything
    biosCalling_ = true;
    const auto parameterByte = static_cast<std::uint8_t>(parameters & 0xFF);
    const std::uint16_t divisor = BiosDivisors[parameterByte >> BiosComParameter::SpeedShift];
    Out(base + UartRegister::LineControl, LineControlBit::DivisorLatchAccess);
    Out(base + UartRegister::ReceiveBuffer, static_cast<std::uint8_t>(divisor & 0xFF));
    Out(base + UartRegister::InterruptEnable, static_cast<std::uint8_t>(divisor >> 8));
    Out(base + UartRegister::LineControl, parameterByte & BiosComParameter::LineFormatMask);
    Out(base + UartRegister::InterruptEnable, 0);
    const std::uint8_t lineStatus = In(base + UartRegister::LineStatus);
    const std::uint8_t modemStatus = In(base + UartRegister::ModemStatus);
    biosCalling_ = false;
    return static_cast<std::uint16_t>(lineStatus << 8 | modemStatus);
}

Microseconds Machine::DeviceNow()
{
    return catchUpTime_ ? *catchUpTime_ : clock_.Now();
}

void Machine::UpdateDevices()
{
    UpdateDevices(DeviceNow());
}

void Machine::UpdateDevices(Microseconds now)
{
    for (std::size_t index = 0; index < uarts_.size(); ++index) {
        uarts_[index].Update(now);
        pic_.SetRequestLine(SerialPortIrq[index], uarts_[index].InterruptRequest());
    }
}

void Machine::DeliverInterrupts()
{
    // The processor takes a request between instructions while IF is set. It
    // clears IF on entry; the handler's IRET restores the interrupted IF.
    while (interruptsEnabled_) {
        const auto irq = pic_.PendingRequest();
        if (!irq)
            return;
        const std::uint8_t vector = pic_.Acknowledge(*irq);
        Machine* const outer = interrupted_;
        interrupted_ = this;
        interruptsEnabled_ = false;
        vectors_[vector]();
        interruptsEnabled_ = true;
        interrupted_ = outer;
        UpdateDevices();
    }
}

void Machine::UnexpectedHardwareInterrupt()
{
    // As the AT BIOS does for a request nobody claimed: mask the line so it
    // cannot fire again, and end the interrupt.
    Machine& machine = *interrupted_;
    const std::uint8_t inService = machine.pic_.InService();
    machine.Out(PicPort::Data, machine.pic_.InterruptMask() | inService);
    machine.Out(PicPort::Command, PicCommand::NonSpecificEndOfInterrupt);
}

void Machine::Service()
{
    UpdateDevices();
    DeliverInterrupts();
}

WaitResult Machine::IdleUntil(Microseconds deadline, WaitHandle extraDescriptor, WaitHandle otherDescriptor)
{
    const Microseconds now = clock_.Now();
    Microseconds wakeAt = deadline;
    for (auto& uart : uarts_)
        wakeAt = std::min(wakeAt, uart.NextEventTime());
    wakeAt = std::max(wakeAt, now);
    std::array<WaitHandle, SerialPortCount + 2> descriptors{extraDescriptor, otherDescriptor};
    std::array<std::size_t, SerialPortCount> looked{};  // each line's entry, where the wait looks at it
    std::size_t count = 2;
    for (std::size_t index = 0; index < uarts_.size(); ++index) {
        const WaitHandle receive = uarts_[index].ReceiveDescriptor(now);
        const WaitHandle look = receive == NoWaitHandle ? uarts_[index].LookDescriptor(wakeAt - now) : NoWaitHandle;
        if (receive != NoWaitHandle)
            descriptors[count++] = receive;
        if (look != NoWaitHandle) {
            looked[index] = count;
            descriptors[count++] = look;
        }
    }
    const WaitResult mayBeReady = clock_.WaitUntil(wakeAt, std::span<const WaitHandle>(descriptors.data(), count));
    const Microseconds woke = clock_.Now();
    for (std::size_t index = 0; index < uarts_.size(); ++index) {
        if (looked[index] != 0)
            uarts_[index].Looked(woke, (mayBeReady >> looked[index] & 1) != 0);
    }
    CatchUp(now, woke);
    Service();
    return mayBeReady;
}

void Machine::CatchUp(Microseconds since, Microseconds now)
{
    // Nothing the program does happens between `since` and `now`: it was
    // waiting. So each byte is received at its moment, and the interrupt it
    // raises is taken before the next arrives, as it would have been then.
    for (auto& uart : uarts_) {
        for (Microseconds at = uart.FirstArrivalDue(since, now); at <= now;) {
            catchUpTime_ = at;
            UpdateDevices();
            DeliverInterrupts();
            const Microseconds next = uart.NextArrivalDue();
            if (next <= at)
                break;  // the byte was not received then: nothing later would be
            at = next;
        }
        catchUpTime_.reset();
    }
}

void Machine::Shutdown()
{
    // A character the device has taken finishes on the line before the
    // device gets its old settings back, as it would on the wire. One the
    // device never took is dropped: the program has ended, and nothing may
    // go out after that. The wait is bounded.
    for (auto& uart : uarts_)
        uart.DropUntakenCharacters();
    const Microseconds deadline = clock_.Now() + ShutdownDrainLimit;
    const auto transmitting = [this] {
        for (const auto& uart : uarts_)
            if (uart.CharacterEndKnown())
                return true;
        return false;
    };
    while (transmitting() && clock_.Now() < deadline)
        IdleUntil(deadline);
    for (auto& uart : uarts_)
        uart.Detach();
}

std::vector<std::string> Machine::LineProblems() const
{
    std::vector<std::string> problems;
    // The driver reads COM2's BIOS entry only for port 2; finding none, it
    // opens COM1 instead, which is what the operator needs to hear.
    constexpr std::size_t Com2 = 1;
    if (unlistedPortAsked_[Com2]) {
        SerialLine* const line = lines_[Com2];
        std::string problem = "port 2 uses COM1: ";
        if (line == nullptr) {
            problem += "no device is wired to COM2";
        } else {
            const std::string reason = line->FailureReason();
            problem += "COM2's device " + line->DeviceName() +
                       (reason.empty() || reason == "no such device" ? " is missing" : ": " + reason);
        }
        problems.push_back(problem);
    }
    for (std::size_t index = 0; index < uarts_.size(); ++index) {
        SerialLine* const line = lines_[index];
        const bool failedUart = uarts_[index].Absent();
        const bool unlistedCom1Asked = index != Com2 && unlistedPortAsked_[index];
        // A device that went away while the program used it says so too.
        const bool failedInUse = line != nullptr && uarts_[index].Touched() && !line->FailureReason().empty();
        if (line != nullptr && uarts_[index].Touched()) {
            for (const std::string& notice : line->Notices())
                problems.push_back("COM" + std::to_string(index + 1) + ": " + line->DeviceName() + ": " + notice);
        }
        if (!failedUart && !unlistedCom1Asked && !failedInUse)
            continue;
        std::string problem = "COM" + std::to_string(index + 1);
        if (line == nullptr) {
            problem += ": no device is wired to this port";
        } else {
            std::string reason = line->FailureReason();
            if (reason.empty())
                reason = "no such device";
            problem += ": " + line->DeviceName() + ": " + reason;
        }
        problems.push_back(problem);
    }
    return problems;
}

std::string Machine::PortUsed() const
{
    for (std::size_t index = 0; index < uarts_.size(); ++index) {
        const SerialLine* const line = lines_[index];
        // COM1 unlisted, its device missing, is asked for but never touched.
        const bool missing = index == 0 && unlistedPortAsked_[index];
        if (line == nullptr || (!uarts_[index].Touched() && !missing))
            continue;
        const bool absent = missing || uarts_[index].Absent();
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of " (" + reason.
        std::string used = "COM" + std::to_string(index + 1);
        used.append(" ").append(line->DeviceName());
        if (!absent)
            used.append(" ").append(uarts_[index].Settings().Describe());
        std::string reason = line->FailureReason();
        if (absent && reason.empty())
            reason = "no such device";
        if (!reason.empty())
            used.append(" (").append(reason).append(")");
        return used;
    }
    return {};
}

}  // namespace platform::pc

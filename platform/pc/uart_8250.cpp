#include "platform/pc/uart_8250.h"

#include <algorithm>

namespace platform::pc {
namespace {

// A device that could not take a character, or still holds one past its
// character time, is asked again this often: soon enough to keep the line's
// pace within a millisecond, seldom enough that a driver polling the line
// status costs no system call per read.
constexpr Microseconds LineRetryInterval = 1'000;
// A line read in batches is taken in at least once in this many character
// times while the machine sleeps: well within what the host's terminal
// buffer holds (4096 bytes), so nothing the device took is dropped there.
constexpr Microseconds BatchCharacters = 1024;

}  // namespace

bool Uart8250::EnsureAttached()
{
    if (state_ == State::Untouched) {
        // The device is opened on first touch, as a card is powered with the PC:
        // a run that never uses the port never opens its device.
        state_ = (line_ != nullptr && line_->Attach()) ? State::Present : State::Absent;
        if (state_ == State::Present)
            ApplyModemControl();
    }
    return state_ == State::Present;
}

std::uint8_t Uart8250::Read(std::uint8_t offset, Microseconds now)
{
    if (!EnsureAttached())
        return 0xFF;
    Update(now);
    switch (offset & 7) {
    case UartRegister::ReceiveBuffer:
        if (DivisorLatchSelected())
            return dll_;
        lsr_ &= static_cast<std::uint8_t>(~LineStatusBit::DataReady);
        return rbr_;
    case UartRegister::InterruptEnable:
        return DivisorLatchSelected() ? dlm_ : ier_;
    case UartRegister::InterruptIdentification: {
        const std::uint8_t identification = InterruptIdentification();
        // Reading the IIR is what acknowledges a transmitter-empty interrupt.
        if (identification == InterruptIdentificationValue::TransmitterHoldingEmpty)
            transmitterInterruptPending_ = false;
        return identification;
    }
    case UartRegister::LineControl:
        return lcr_;
    case UartRegister::ModemControl:
        return mcr_;
    case UartRegister::LineStatus: {
        const std::uint8_t status = LineStatusRegister();
        lsr_ &= static_cast<std::uint8_t>(~LineStatusBit::ErrorMask);
        return status;
    }
    case UartRegister::ModemStatus: {
        UpdateModemStatus(now);  // looked at now, whether or not Update did
        const std::uint8_t status = msr_;
        msr_ &= static_cast<std::uint8_t>(~ModemStatusBit::DeltaMask);
        return status;
    }
    default:
        return scr_;
    }
}

void Uart8250::Write(std::uint8_t offset, std::uint8_t value, Microseconds now)
{
    if (!EnsureAttached())
        return;
    Update(now);
    switch (offset & 7) {
    case UartRegister::ReceiveBuffer:
        if (DivisorLatchSelected())
            dll_ = value;
        else
            WriteTransmitterHolding(value, now);
        break;
    case UartRegister::InterruptEnable:
        if (DivisorLatchSelected()) {
            dlm_ = value;
        } else {
            const bool transmitterNewlyEnabled =
                (value & ~ier_ & InterruptEnableBit::TransmitterHoldingEmpty) != 0;
            ier_ = value & InterruptEnableBit::Implemented;
            // Enabling the transmitter interrupt while the holding register is
            // already empty raises it at once.
            if (transmitterNewlyEnabled &&
                (LineStatusRegister() & LineStatusBit::TransmitterHoldingEmpty) != 0)
                transmitterInterruptPending_ = true;
        }
        break;
    case UartRegister::InterruptIdentification:
        break;  // the 8250 has no FIFO control register here
    case UartRegister::LineControl:
        lcr_ = value;
        ApplyLineSettings();
        break;
    case UartRegister::ModemControl:
        mcr_ = value & ModemControlBit::Implemented;
        ApplyModemControl();
        if (ModemStatusWatched())
            UpdateModemStatus(now);
        break;
    case UartRegister::LineStatus:
    case UartRegister::ModemStatus:
        break;  // factory test registers; writes have no defined effect
    default:
        scr_ = value;
        break;
    }
}

std::uint8_t Uart8250::LineStatusRegister() const
{
    std::uint8_t status = lsr_ & (LineStatusBit::DataReady | LineStatusBit::ErrorMask);
    // A character counts as gone only once the device has sent it: one it
    // refused, one still draining and one it lost all keep THRE and TEMT
    // clear. TEMT also waits for the port at the far end of the line.
    if (!holdingFull_ && shifter_ == Shifter::Empty) {
        status |= LineStatusBit::TransmitterHoldingEmpty;
        if (farEnd_ == FarEnd::Done)
            status |= LineStatusBit::TransmitterEmpty;
    }
    return status;
}

std::uint8_t Uart8250::InterruptIdentification() const
{
    // Fixed priority, highest first, as in the 8250 data sheet.
    if ((ier_ & InterruptEnableBit::ReceiverLineStatus) && (lsr_ & LineStatusBit::ErrorMask))
        return InterruptIdentificationValue::ReceiverLineStatus;
    if ((ier_ & InterruptEnableBit::ReceivedDataAvailable) && (lsr_ & LineStatusBit::DataReady))
        return InterruptIdentificationValue::ReceivedDataAvailable;
    if ((ier_ & InterruptEnableBit::TransmitterHoldingEmpty) && transmitterInterruptPending_)
        return InterruptIdentificationValue::TransmitterHoldingEmpty;
    if ((ier_ & InterruptEnableBit::ModemStatus) && (msr_ & ModemStatusBit::DeltaMask))
        return InterruptIdentificationValue::ModemStatus;
    return InterruptIdentificationValue::NonePending;
}

bool Uart8250::InterruptRequest() const
{
    // In loop mode the OUT2 pin is held inactive, so no interrupt reaches the 8259.
    return state_ == State::Present && !Loopback() && (mcr_ & ModemControlBit::Out2) != 0 &&
           InterruptIdentification() != InterruptIdentificationValue::NonePending;
}

void Uart8250::WriteTransmitterHolding(std::uint8_t value, Microseconds now)
{
    transmitterInterruptPending_ = false;
    if (shifter_ != Shifter::Empty) {
        // The program did not wait for THRE: the byte waits in the holding
        // register, replacing one that was already waiting there.
        holding_ = value;
        holdingFull_ = true;
        return;
    }
    StartCharacter(value, now);
}

void Uart8250::StartCharacter(std::uint8_t value, Microseconds now)
{
    shifting_ = value;
    toLine_ = !Loopback();
    if (!toLine_) {
        loopbackByte_ = value;
        loopbackPending_ = true;
        const Microseconds characterTime = settings_.CharacterTime();
        shifter_ = Shifter::Shifting;
        transmitDoneAt_ = characterTime == Forever ? Forever : now + characterTime;
        return;
    }
    OfferToLine(now);
}

void Uart8250::OfferToLine(Microseconds now)
{
    if (!line_->Transmit(shifting_, now)) {
        shifter_ = Shifter::Offered;
        retryAt_ = now + LineRetryInterval;
        return;
    }
    // The character time counts from the moment the device took the byte.
    const Microseconds characterTime = settings_.CharacterTime();
    shifter_ = Shifter::Shifting;
    transmitDoneAt_ = characterTime == Forever ? Forever : now + characterTime;
}

void Uart8250::AskLineAboutOutput(Microseconds finishedAt, Microseconds now)
{
    switch (line_->Output(now)) {
    case OutputState::Drained:
        FinishCharacter(finishedAt);
        break;
    case OutputState::Draining:
        shifter_ = Shifter::Draining;
        retryAt_ = now + LineRetryInterval;
        break;
    case OutputState::Lost:
        shifter_ = Shifter::Lost;
        break;
    }
}

void Uart8250::FinishCharacter(Microseconds finishedAt)
{
    if (loopbackPending_) {
        loopbackPending_ = false;
        ReceiveCharacter(loopbackByte_);
    }
    if (toLine_ && farEnd_ != FarEnd::Lost) {
        farEnd_ = FarEnd::Pending;
        farEndRetryAt_ = finishedAt;
    }
    shifter_ = Shifter::Empty;
    if (holdingFull_) {
        holdingFull_ = false;
        StartCharacter(holding_, finishedAt);
    } else {
        transmitterInterruptPending_ = true;
    }
}

void Uart8250::UpdateTransmitter(Microseconds now)
{
    // Each pass moves the shift register on by one step; a character that
    // finishes may start the one waiting behind it, which is looked at next.
    for (;;) {
        const Shifter before = shifter_;
        switch (shifter_) {
        case Shifter::Empty:
        case Shifter::Lost:
            return;
        case Shifter::Offered:
            if (now < retryAt_)
                return;
            OfferToLine(now);
            break;
        case Shifter::Shifting:
            if (now < transmitDoneAt_)
                return;
            if (toLine_)
                AskLineAboutOutput(transmitDoneAt_, now);
            else
                FinishCharacter(transmitDoneAt_);
            break;
        case Shifter::Draining:
            if (now < retryAt_)
                return;
            AskLineAboutOutput(now, now);
            break;
        }
        if (shifter_ == before && shifter_ != Shifter::Shifting)
            return;  // asked, and nothing changed until the next retry
    }
}

void Uart8250::UpdateFarEnd(Microseconds now)
{
    // Only once nothing is left in the UART: the far end is asked about
    // the last character, not about each one.
    if (farEnd_ != FarEnd::Pending || shifter_ != Shifter::Empty || holdingFull_ || now < farEndRetryAt_)
        return;
    switch (line_->FarEndOutput(now)) {
    case OutputState::Drained:
        farEnd_ = FarEnd::Done;
        break;
    case OutputState::Draining:
        farEndRetryAt_ = now + LineRetryInterval;
        break;
    case OutputState::Lost:
        farEnd_ = FarEnd::Lost;
        break;
    }
}

bool Uart8250::FarEndEndKnown() const
{
    return state_ == State::Present && shifter_ == Shifter::Empty && !holdingFull_ && farEnd_ == FarEnd::Pending &&
           line_->FarEndDeadline() != Forever;
}

void Uart8250::ReceiveCharacter(std::uint8_t value)
{
    // The 8250 has a single receive buffer: a byte not yet read is overwritten.
    if (lsr_ & LineStatusBit::DataReady)
        lsr_ |= LineStatusBit::OverrunError;
    rbr_ = value;
    lsr_ |= LineStatusBit::DataReady;
}

void Uart8250::Update(Microseconds now)
{
    // A moment already past changes nothing: the machine may catch up with
    // the other UART's bytes at their own, earlier, times.
    if (state_ != State::Present || now < lastUpdate_)
        return;
    lastUpdate_ = now;

    UpdateTransmitter(now);
    UpdateFarEnd(now);

    const Microseconds characterTime = settings_.CharacterTime();
    if (!Loopback() && characterTime != Forever && now >= nextReceiveAt_) {
        if (const auto byte = line_->Receive(now)) {
            ReceiveCharacter(*byte);
            nextReceiveAt_ = now + characterTime;
        }
    }
    if (ModemStatusWatched())
        UpdateModemStatus(now);
}

bool Uart8250::ModemStatusWatched() const
{
    // In loop mode the inputs are the UART's own outputs and cost nothing.
    return Loopback() || (ier_ & InterruptEnableBit::ModemStatus) != 0;
}

void Uart8250::UpdateModemStatus(Microseconds now)
{
    if (state_ != State::Present)
        return;
    ModemStatusLines lines;
    if (Loopback()) {
        // Loop mode wires the modem control outputs back to the status inputs.
        lines.clearToSend = (mcr_ & ModemControlBit::RequestToSend) != 0;
        lines.dataSetReady = (mcr_ & ModemControlBit::DataTerminalReady) != 0;
        lines.ringIndicator = (mcr_ & ModemControlBit::Out1) != 0;
        lines.dataCarrierDetect = (mcr_ & ModemControlBit::Out2) != 0;
    } else {
        lines = line_->ModemStatus(now);
    }
    std::uint8_t status = 0;
    if (lines.clearToSend)
        status |= ModemStatusBit::ClearToSend;
    if (lines.dataSetReady)
        status |= ModemStatusBit::DataSetReady;
    if (lines.ringIndicator)
        status |= ModemStatusBit::RingIndicator;
    if (lines.dataCarrierDetect)
        status |= ModemStatusBit::DataCarrierDetect;

    const std::uint8_t changed = status ^ (msr_ & ~ModemStatusBit::DeltaMask);
    std::uint8_t deltas = msr_ & ModemStatusBit::DeltaMask;
    if (changed & ModemStatusBit::ClearToSend)
        deltas |= ModemStatusBit::DeltaClearToSend;
    if (changed & ModemStatusBit::DataSetReady)
        deltas |= ModemStatusBit::DeltaDataSetReady;
    if ((changed & ModemStatusBit::RingIndicator) && !lines.ringIndicator)
        deltas |= ModemStatusBit::TrailingEdgeRingIndicator;
    if (changed & ModemStatusBit::DataCarrierDetect)
        deltas |= ModemStatusBit::DeltaDataCarrierDetect;
    msr_ = status | deltas;
}

void Uart8250::ApplyLineSettings()
{
    // While the divisor latch is open the program is midway through a speed
    // change; the line takes the new settings when the latch closes.
    if (DivisorLatchSelected())
        return;
    LineSettings settings;
    settings.divisor = static_cast<std::uint16_t>(dlm_ << 8 | dll_);
    settings.dataBits = static_cast<std::uint8_t>(5 + (lcr_ & LineControlBit::WordLengthMask));
    settings.stopBits = (lcr_ & LineControlBit::TwoStopBits) ? 2 : 1;
    if ((lcr_ & LineControlBit::ParityEnable) == 0)
        settings.parity = Parity::None;
    else if (lcr_ & LineControlBit::StickParity)
        settings.parity = (lcr_ & LineControlBit::EvenParity) ? Parity::Space : Parity::Mark;
    else
        settings.parity = (lcr_ & LineControlBit::EvenParity) ? Parity::Even : Parity::Odd;
    settings.breakOn = (lcr_ & LineControlBit::SetBreak) != 0;
    if (settings == settings_)
        return;
    settings_ = settings;
    line_->Configure(settings_);
}

void Uart8250::ApplyModemControl()
{
    ModemControlLines lines;
    if (!Loopback()) {
        lines.dataTerminalReady = (mcr_ & ModemControlBit::DataTerminalReady) != 0;
        lines.requestToSend = (mcr_ & ModemControlBit::RequestToSend) != 0;
    }
    if (controlApplied_ && lines == appliedControl_)
        return;
    appliedControl_ = lines;
    controlApplied_ = true;
    line_->SetModemControl(lines);
}

Microseconds Uart8250::NextEventTime() const
{
    if (state_ != State::Present)
        return Forever;
    Microseconds next = Forever;
    switch (shifter_) {
    case Shifter::Offered:
    case Shifter::Draining:
        next = retryAt_;
        break;
    case Shifter::Shifting:
        next = transmitDoneAt_;
        break;
    case Shifter::Empty:
        if (farEnd_ == FarEnd::Pending && !holdingFull_)
            next = farEndRetryAt_;
        break;
    case Shifter::Lost:
        break;
    }
    const Microseconds characterTime = settings_.CharacterTime();
    if (!Loopback() && characterTime != Forever && BatchLine()) {
        // Its bytes are taken in when the machine wakes anyway, or at the latest then.
        next = std::min(next, caughtUpAt_ + BatchCharacters * characterTime);
    } else if (!Loopback() && characterTime != Forever) {
        // Wake when the receiver can take its next character: bytes the line
        // holds already, or bytes that may reach its descriptor meanwhile.
        if (nextReceiveAt_ > lastUpdate_)
            next = std::min(next, nextReceiveAt_);
        const Microseconds known = line_->NextReceiveTime();
        if (known != Forever)
            next = std::min(next, std::max(known, nextReceiveAt_));
    }
    return next;
}

WaitHandle Uart8250::ReceiveDescriptor(Microseconds now) const
{
    if (state_ != State::Present || Loopback() || now < nextReceiveAt_ || BatchLine())
        return NoWaitHandle;
    return line_->ReadableDescriptor();
}

WaitHandle Uart8250::LookDescriptor(Microseconds waitLength) const
{
    const Microseconds characterTime = settings_.CharacterTime();
    if (state_ != State::Present || Loopback() || characterTime == Forever || !BatchLine() ||
        waitLength > characterTime)
        return NoWaitHandle;
    return line_->ReadableDescriptor();
}

void Uart8250::Looked(Microseconds now, bool mayHaveSomething)
{
    if (!mayHaveSomething)
        line_->FoundEmpty(now);
}

Microseconds Uart8250::FirstArrivalDue(Microseconds since, Microseconds now)
{
    const Microseconds characterTime = settings_.CharacterTime();
    if (state_ != State::Present || Loopback() || characterTime == Forever || !BatchLine())
        return Forever;
    caughtUpAt_ = now;
    const std::size_t arrived = line_->TakeUpArrivals(now);
    if (arrived == 0)
        return Forever;
    const Microseconds atLinePace = now - static_cast<Microseconds>(arrived - 1) * characterTime;
    return std::max({nextReceiveAt_, since, lastUpdate_, atLinePace});
}

Microseconds Uart8250::NextArrivalDue()
{
    return line_->TakeUpArrivals(lastUpdate_) > 0 ? nextReceiveAt_ : Forever;
}

void Uart8250::DropUntakenCharacters()
{
    if (shifter_ == Shifter::Offered)
        shifter_ = Shifter::Empty;
    holdingFull_ = false;
}

void Uart8250::Detach()
{
    if (state_ != State::Present)
        return;
    line_->Detach();
    state_ = State::Detached;
}

}  // namespace platform::pc

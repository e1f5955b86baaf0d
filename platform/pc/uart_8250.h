#pragma once

// National Semiconductor INS8250 UART, as fitted to the PC's serial adapter
// (8250A/16450 register set: no FIFO, scratch register present).
//
// Registers are decoded in one place; the divisor latch access bit (DLAB)
// decides in that one place whether offsets 0 and 1 reach the divisor latch.

#include <cstdint>

#include "platform/runtime/clock.h"
#include "platform/pc/serial_line.h"

namespace platform::pc {

namespace UartRegister {
inline constexpr std::uint8_t ReceiveBuffer = 0;   // RBR (read), THR (write), DLL (DLAB)
inline constexpr std::uint8_t InterruptEnable = 1; // IER, DLM (DLAB)
inline constexpr std::uint8_t InterruptIdentification = 2;  // IIR (read only on the 8250)
inline constexpr std::uint8_t LineControl = 3;
inline constexpr std::uint8_t ModemControl = 4;
inline constexpr std::uint8_t LineStatus = 5;
inline constexpr std::uint8_t ModemStatus = 6;
inline constexpr std::uint8_t Scratch = 7;
}  // namespace UartRegister

namespace InterruptEnableBit {
inline constexpr std::uint8_t ReceivedDataAvailable = 0x01;
inline constexpr std::uint8_t TransmitterHoldingEmpty = 0x02;
inline constexpr std::uint8_t ReceiverLineStatus = 0x04;
inline constexpr std::uint8_t ModemStatus = 0x08;
inline constexpr std::uint8_t Implemented = 0x0F;
}  // namespace InterruptEnableBit

namespace InterruptIdentificationValue {
inline constexpr std::uint8_t NonePending = 0x01;
inline constexpr std::uint8_t ModemStatus = 0x00;
inline constexpr std::uint8_t TransmitterHoldingEmpty = 0x02;
inline constexpr std::uint8_t ReceivedDataAvailable = 0x04;
inline constexpr std::uint8_t ReceiverLineStatus = 0x06;
}  // namespace InterruptIdentificationValue

namespace LineControlBit {
inline constexpr std::uint8_t WordLengthMask = 0x03;  // 5 + value data bits
inline constexpr std::uint8_t TwoStopBits = 0x04;
inline constexpr std::uint8_t ParityEnable = 0x08;
inline constexpr std::uint8_t EvenParity = 0x10;
inline constexpr std::uint8_t StickParity = 0x20;
inline constexpr std::uint8_t SetBreak = 0x40;
inline constexpr std::uint8_t DivisorLatchAccess = 0x80;
}  // namespace LineControlBit

namespace ModemControlBit {
inline constexpr std::uint8_t DataTerminalReady = 0x01;
inline constexpr std::uint8_t RequestToSend = 0x02;
inline constexpr std::uint8_t Out1 = 0x04;
inline constexpr std::uint8_t Out2 = 0x08;  // gates the interrupt line on the PC adapter
inline constexpr std::uint8_t Loop = 0x10;
inline constexpr std::uint8_t Implemented = 0x1F;
}  // namespace ModemControlBit

namespace LineStatusBit {
inline constexpr std::uint8_t DataReady = 0x01;
inline constexpr std::uint8_t OverrunError = 0x02;
inline constexpr std::uint8_t ParityError = 0x04;
inline constexpr std::uint8_t FramingError = 0x08;
inline constexpr std::uint8_t BreakInterrupt = 0x10;
inline constexpr std::uint8_t TransmitterHoldingEmpty = 0x20;
inline constexpr std::uint8_t TransmitterEmpty = 0x40;
inline constexpr std::uint8_t ErrorMask = 0x1E;
}  // namespace LineStatusBit

namespace ModemStatusBit {
inline constexpr std::uint8_t DeltaClearToSend = 0x01;
inline constexpr std::uint8_t DeltaDataSetReady = 0x02;
inline constexpr std::uint8_t TrailingEdgeRingIndicator = 0x04;
inline constexpr std::uint8_t DeltaDataCarrierDetect = 0x08;
inline constexpr std::uint8_t ClearToSend = 0x10;
inline constexpr std::uint8_t DataSetReady = 0x20;
inline constexpr std::uint8_t RingIndicator = 0x40;
inline constexpr std::uint8_t DataCarrierDetect = 0x80;
inline constexpr std::uint8_t DeltaMask = 0x0F;
}  // namespace ModemStatusBit

class Uart8250 {
public:
    // `line` may be null: no device is wired and the UART is absent.
    explicit Uart8250(SerialLine* line) : line_(line) {}

    // An absent UART does not drive the data bus: reads float to 0xFF.
    std::uint8_t Read(std::uint8_t offset, Microseconds now);
    void Write(std::uint8_t offset, std::uint8_t value, Microseconds now);

    // Lets time act: the transmitter finishes characters, bytes arrive,
    // modem lines change.
    void Update(Microseconds now);

    // The IRQ line as the PC adapter wires it: INTRPT gated by OUT2.
    bool InterruptRequest() const;

    // The next moment at which Update has something to do; Forever when idle.
    Microseconds NextEventTime() const;
    // The line's descriptor when the receiver could take a byte now, else -1.
    int ReceiveDescriptor(Microseconds now) const;

    bool Touched() const { return state_ != State::Untouched; }
    // A character is still on its way out: not yet taken by the device,
    // being shifted out, draining, or lost on the way; or one waits behind it.
    bool Transmitting() const { return state_ == State::Present && (shifter_ != Shifter::Empty || holdingFull_); }
    // The character in the shift register was taken and ends at a known
    // time: until then every look at the line status finds it busy.
    bool CharacterEndKnown() const
    {
        return state_ == State::Present && shifter_ == Shifter::Shifting && transmitDoneAt_ != Forever;
    }
    bool Present() const { return state_ == State::Present; }
    bool Absent() const { return state_ == State::Absent; }
    SerialLine* Line() const { return line_; }
    const LineSettings& Settings() const { return settings_; }
    std::uint8_t ModemControlRegister() const { return mcr_; }
    std::uint8_t InterruptEnableRegister() const { return ier_; }

    // Drops the characters the device has not taken (one it refused, and one
    // waiting in the holding register), so that none is written after the
    // program has ended.
    void DropUntakenCharacters();
    // Gives the device back; the UART reads as absent afterwards.
    void Detach();

private:
    enum class State : std::uint8_t { Untouched, Present, Absent, Detached };
    // The transmitter shift register, as far as the host device lets it go.
    enum class Shifter : std::uint8_t {
        Empty,
        Offered,   // the device did not take the character; it is offered again at `retryAt_`
        Shifting,  // taken (or looped back): on the line until `transmitDoneAt_`
        Draining,  // its time is over but the device still holds it; asked again at `retryAt_`
        Lost,      // the device hung up or failed before it left: the transmitter stays busy for good
    };

    bool EnsureAttached();
    bool DivisorLatchSelected() const { return (lcr_ & LineControlBit::DivisorLatchAccess) != 0; }
    bool Loopback() const { return (mcr_ & ModemControlBit::Loop) != 0; }
    std::uint8_t InterruptIdentification() const;
    std::uint8_t LineStatusRegister() const;
    void WriteTransmitterHolding(std::uint8_t value, Microseconds now);
    void StartCharacter(std::uint8_t value, Microseconds now);
    void OfferToLine(Microseconds now);
    void AskLineAboutOutput(Microseconds finishedAt, Microseconds now);
    void FinishCharacter(Microseconds finishedAt);
    void UpdateTransmitter(Microseconds now);
    void ReceiveCharacter(std::uint8_t value);
    void ApplyLineSettings();
    void ApplyModemControl();
    void UpdateModemStatus(Microseconds now);

    SerialLine* line_;
    State state_ = State::Untouched;

    std::uint8_t rbr_ = 0;
    std::uint8_t ier_ = 0;
    std::uint8_t lcr_ = 0;
    std::uint8_t mcr_ = 0;
    std::uint8_t lsr_ = LineStatusBit::TransmitterHoldingEmpty | LineStatusBit::TransmitterEmpty;
    std::uint8_t msr_ = 0;
    std::uint8_t scr_ = 0;
    std::uint8_t dll_ = 0;
    std::uint8_t dlm_ = 0;

    // Transmitter: a character in the shift register, and one more waiting
    // in the holding register when the program did not wait for THRE.
    Shifter shifter_ = Shifter::Empty;
    std::uint8_t shifting_ = 0;
    bool toLine_ = false;  // false for a character looped back inside the UART
    Microseconds transmitDoneAt_ = 0;
    Microseconds retryAt_ = 0;
    bool holdingFull_ = false;
    std::uint8_t holding_ = 0;
    bool transmitterInterruptPending_ = false;

    // Receiver: at most one character per character time.
    Microseconds nextReceiveAt_ = 0;
    Microseconds lastUpdate_ = 0;
    std::uint8_t loopbackByte_ = 0;
    bool loopbackPending_ = false;

    LineSettings settings_{};
    ModemControlLines appliedControl_{};
    bool controlApplied_ = false;
};

}  // namespace platform::pc

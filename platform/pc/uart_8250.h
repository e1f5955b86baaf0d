#pragma once

// National Semiconductor INS8250 UART, as fitted to the PC's serial adapter
// (8250A/16450 register set: no FIFO, scratch register present).
//
// Registers are decoded in one place; the divisor latch access bit (DLAB)
// decides in that one place whether offsets 0 and 1 reach the divisor latch.

#include <cstdint>

#include "platform/pc/port_definitions.h"
#include "platform/pc/serial_line.h"
#include "platform/runtime/clock.h"

namespace platform::pc {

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
    // The line's descriptor when the receiver could take a byte now, else
    // NoWaitHandle (always for a line read in batches).
    WaitHandle ReceiveDescriptor(Microseconds now) const;
    // A line read in batches is looked at once a character time while the
    // machine runs: a wait of no more than that can look at it on the way,
    // through this descriptor (NoWaitHandle when there is nothing to look
    // for), and tell it with Looked what it found.
    WaitHandle LookDescriptor(Microseconds waitLength) const;
    void Looked(Microseconds now, bool mayHaveSomething);

    // A line read in batches, after the machine slept from `since` to `now`:
    // takes in what arrived meanwhile and gives the moment the first of those
    // bytes is due, Forever when none is. The bytes came in at the line's
    // pace up to `now`, and the receiver takes them one character time apart
    // from there (never before `since`, nor before it could take a byte);
    // Update at each moment NextArrivalDue gives receives the next of them.
    Microseconds FirstArrivalDue(Microseconds since, Microseconds now);
    Microseconds NextArrivalDue();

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
    // Every character has left the device, and the port at the far end of
    // the line will have said by a known time whether they left it too:
    // until then every look at the line status finds TEMT clear.
    bool FarEndEndKnown() const;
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
    void UpdateFarEnd(Microseconds now);
    void ReceiveCharacter(std::uint8_t value);
    void ApplyLineSettings();
    void ApplyModemControl();
    void UpdateModemStatus(Microseconds now);
    // The modem status inputs as the line has them: asked of the host only
    // when the program reads them or is to be interrupted by their change.
    bool ModemStatusWatched() const;
    bool BatchLine() const { return line_->ReceivesInBatches(); }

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

    // The port at the far end of the line, for the characters that have
    // left the device: TEMT waits for it.
    enum class FarEnd : std::uint8_t {
        Done,     // nothing sent, or all of it out there too
        Pending,  // asked again at `farEndRetryAt_`
        Lost,     // it never will be: TEMT stays clear for good
    };
    FarEnd farEnd_ = FarEnd::Done;
    Microseconds farEndRetryAt_ = 0;

    // Receiver: at most one character per character time.
    Microseconds nextReceiveAt_ = 0;
    Microseconds lastUpdate_ = 0;
    Microseconds caughtUpAt_ = 0;  // a line read in batches: when its arrivals were last taken in
    std::uint8_t loopbackByte_ = 0;
    bool loopbackPending_ = false;

    LineSettings settings_{};
    ModemControlLines appliedControl_{};
    bool controlApplied_ = false;
};

}  // namespace platform::pc

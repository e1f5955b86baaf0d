#pragma once

// A serial line held in memory, standing in for the device in tests. It
// records every byte the device took with its time and the line settings in
// force, lets a test hold CTS off, make the device refuse bytes, drain late
// or lose what it took, and injects bytes as the far end would send them.

#include <deque>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/pc/serial_line.h"

namespace platform::testing {

class MemorySerialLine final : public pc::SerialLine {
public:
    struct SentByte {
        std::uint8_t value;
        Microseconds time;
        pc::LineSettings settings;
    };

    explicit MemorySerialLine(std::string name = "memory line") : name_(std::move(name)) {}

    // Test controls.
    void SetFitted(bool fitted) { fitted_ = fitted; }
    void RefuseAttach(std::string reason) { refusal_ = std::move(reason); }
    void HoldClearToSendOff(bool off) { clearToSendOff_ = off; }
    // CTS goes off for good once `count` bytes have gone out, like a
    // receiver that stops listening part-way through.
    void DropClearToSendAfter(std::size_t count) { clearToSendUntil_ = count; }
    // The device takes no byte (its output queue is full) while `refuse` holds.
    void RefuseBytes(bool refuse) { refuseBytes_ = refuse; }
    // Each byte taken drains `delay` after its character time; Forever: never.
    void DrainLate(Microseconds delay) { drainDelay_ = delay; }
    // The device hangs up with byte `count` + 1 in flight: it and every
    // byte after it are taken but never leave.
    void LoseBytesAfter(std::size_t count) { keptUntil_ = count; }
    // The device passes its bytes on to a port at the far end of the line
    // (as a network port server does), which has the last one out `delay`
    // after the device sent it; or which, when `lost`, says then that it
    // never will be.
    void PassOnToFarEnd(Microseconds delay, bool lost = false)
    {
        farEndDelay_ = delay;
        farEndLost_ = lost;
    }
    // The far end sends `bytes`; the first can be received from `from` on.
    void Inject(std::span<const std::uint8_t> bytes, Microseconds from);
    // The line is read in batches, as a host device is: the machine is not
    // woken for its bytes and takes them in once awake.
    void ReadInBatches(bool batches) { batches_ = batches; }
    void ReserveSent(std::size_t count) { sent_.reserve(count); }

    // What happened.
    const std::vector<SentByte>& Sent() const { return sent_; }
    std::vector<std::uint8_t> SentValues() const;
    const pc::LineSettings& Settings() const { return settings_; }
    const pc::ModemControlLines& ModemControl() const { return control_; }
    bool Attached() const { return attached_; }
    int DetachCount() const { return detachCount_; }
    std::size_t PendingReceive() const { return incoming_.size(); }
    // How often the UART offered a byte, and asked what became of one.
    std::size_t TransmitCalls() const { return transmitCalls_; }
    std::size_t OutputCalls() const { return outputCalls_; }
    std::size_t FarEndCalls() const { return farEndCalls_; }

    // SerialLine
    bool Exists() override { return fitted_; }
    bool Attach() override;
    std::string FailureReason() const override { return refusal_; }
    std::string DeviceName() const override { return name_; }
    void Configure(const pc::LineSettings& settings) override { settings_ = settings; }
    void SetModemControl(const pc::ModemControlLines& lines) override { control_ = lines; }
    pc::ModemStatusLines ModemStatus(Microseconds now) override;
    bool Transmit(std::uint8_t byte, Microseconds now) override;
    pc::OutputState Output(Microseconds now) override;
    pc::OutputState FarEndOutput(Microseconds now) override;
    Microseconds FarEndDeadline() const override;
    std::optional<std::uint8_t> Receive(Microseconds now) override;
    Microseconds NextReceiveTime() const override;
    bool ReceivesInBatches() const override { return batches_; }
    std::size_t TakeUpArrivals(Microseconds now) override;
    void Detach() override;

private:
    Microseconds FarEndDoneAt() const;

    struct Incoming {
        std::uint8_t value;
        Microseconds from;
    };

    std::string name_;
    bool fitted_ = true;
    std::string refusal_;
    bool clearToSendOff_ = false;
    std::size_t clearToSendUntil_ = std::numeric_limits<std::size_t>::max();
    bool refuseBytes_ = false;
    Microseconds drainDelay_ = 0;
    std::size_t keptUntil_ = std::numeric_limits<std::size_t>::max();
    Microseconds farEndDelay_ = 0;
    bool farEndLost_ = false;
    std::size_t transmitCalls_ = 0;
    std::size_t outputCalls_ = 0;
    std::size_t farEndCalls_ = 0;
    bool attached_ = false;
    int detachCount_ = 0;
    pc::LineSettings settings_{};
    pc::ModemControlLines control_{};
    std::vector<SentByte> sent_;
    std::deque<Incoming> incoming_;
    bool batches_ = false;
    Microseconds takenUpTo_ = 0;  // in batches: what arrived by then is the line's
};

}  // namespace platform::testing

#pragma once

// A serial line held in memory, standing in for the device in tests. It
// records every byte sent with its time and the line settings in force, lets
// a test hold CTS off or keep the transmitter busy, and injects bytes as the
// far end would send them.

#include <deque>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/pc/serial_line.h"

namespace platform::pc {

class MemorySerialLine final : public SerialLine {
public:
    struct SentByte {
        std::uint8_t value;
        Microseconds time;
        LineSettings settings;
    };

    explicit MemorySerialLine(std::string name = "memory line") : name_(std::move(name)) {}

    // Test controls.
    void SetFitted(bool fitted) { fitted_ = fitted; }
    void RefuseAttach(std::string reason) { refusal_ = std::move(reason); }
    void HoldClearToSendOff(bool off) { clearToSendOff_ = off; }
    // CTS goes off for good once `count` bytes have gone out, like a
    // receiver that stops listening part-way through.
    void DropClearToSendAfter(std::size_t count) { clearToSendUntil_ = count; }
    void HoldTransmitterBusy(bool busy) { transmitterBusy_ = busy; }
    // The far end sends `bytes`; the first can be received from `from` on.
    void Inject(std::span<const std::uint8_t> bytes, Microseconds from);
    void ReserveSent(std::size_t count) { sent_.reserve(count); }

    // What happened.
    const std::vector<SentByte>& Sent() const { return sent_; }
    std::vector<std::uint8_t> SentValues() const;
    const LineSettings& Settings() const { return settings_; }
    const ModemControlLines& ModemControl() const { return control_; }
    bool Attached() const { return attached_; }
    int DetachCount() const { return detachCount_; }
    std::size_t PendingReceive() const { return incoming_.size(); }

    // SerialLine
    bool Exists() override { return fitted_; }
    bool Attach() override;
    std::string FailureReason() const override { return refusal_; }
    std::string DeviceName() const override { return name_; }
    void Configure(const LineSettings& settings) override { settings_ = settings; }
    void SetModemControl(const ModemControlLines& lines) override { control_ = lines; }
    ModemStatusLines ModemStatus(Microseconds now) override;
    void Transmit(std::uint8_t byte, Microseconds now) override;
    bool TransmitterHeld() const override { return transmitterBusy_; }
    std::optional<std::uint8_t> Receive(Microseconds now) override;
    Microseconds NextReceiveTime() const override;
    void Detach() override;

private:
    struct Incoming {
        std::uint8_t value;
        Microseconds from;
    };

    std::string name_;
    bool fitted_ = true;
    std::string refusal_;
    bool clearToSendOff_ = false;
    std::size_t clearToSendUntil_ = std::numeric_limits<std::size_t>::max();
    bool transmitterBusy_ = false;
    bool attached_ = false;
    int detachCount_ = 0;
    LineSettings settings_{};
    ModemControlLines control_{};
    std::vector<SentByte> sent_;
    std::deque<Incoming> incoming_;
};

}  // namespace platform::pc

#pragma once

// Flow control on the serial line: the hardware handshake, where the
// receiver raises CTS when it can take a byte, or none, for a cable with
// TX, RX and ground only, where CTS never rises at all.

#include <cstdint>
#include <memory>

#include "platform/pc/serial_line.h"

namespace platform::pc {

enum class FlowControl : std::uint8_t {
    Hard,  // CTS as the device reports it
    None,  // CTS always on: every byte goes without waiting for the receiver
};

// `line` with CTS read as always on, the rest of its modem status and all
// else as it is. The UART, and the driver behind it, then find the receiver
// ready at every byte.
class WithoutHandshake final : public SerialLine {
public:
    explicit WithoutHandshake(std::unique_ptr<SerialLine> line) : line_(std::move(line)) {}

    bool Exists() override { return line_->Exists(); }
    bool Attach() override { return line_->Attach(); }
    std::string FailureReason() const override { return line_->FailureReason(); }
    std::string DeviceName() const override { return line_->DeviceName(); }
    std::vector<std::string> Notices() const override { return line_->Notices(); }
    void Configure(const LineSettings& settings) override { line_->Configure(settings); }
    void SetModemControl(const ModemControlLines& lines) override { line_->SetModemControl(lines); }
    ModemStatusLines ModemStatus(Microseconds now) override;
    [[nodiscard]] bool Transmit(std::uint8_t byte, Microseconds now) override { return line_->Transmit(byte, now); }
    OutputState Output(Microseconds now) override { return line_->Output(now); }
    OutputState FarEndOutput(Microseconds now) override { return line_->FarEndOutput(now); }
    Microseconds FarEndDeadline() const override { return line_->FarEndDeadline(); }
    std::optional<std::uint8_t> Receive(Microseconds now) override { return line_->Receive(now); }
    Microseconds NextReceiveTime() const override { return line_->NextReceiveTime(); }
    WaitHandle ReadableDescriptor() const override { return line_->ReadableDescriptor(); }
    void Detach() override { line_->Detach(); }

private:
    std::unique_ptr<SerialLine> line_;
};

// The line as `flow` wires it: as it is for Hard, without the handshake for None.
std::unique_ptr<SerialLine> WithFlowControl(std::unique_ptr<SerialLine> line, FlowControl flow);

}  // namespace platform::pc

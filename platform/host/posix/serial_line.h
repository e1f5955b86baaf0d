#pragma once

// A serial device of the host (a /dev/tty* node, or a pseudo-terminal), driven
// through termios. Opened when its UART is first touched, never as the
// controlling terminal and without waiting for carrier, then locked so two
// programs never interleave bytes on one line. Its termios settings are put
// back as they were found when it is given back.
//
// A device that hangs up while in use (the far side of a pseudo-terminal
// closed, a USB adapter unplugged) is taken as a pulled cable: every modem
// status line reads off from then on and nothing more is sent or received.
// A byte counts as sent only once the device took it and its output drained
// with no hang-up or error first; a byte the device cannot take is refused,
// never kept here, so the UART's transmitter stays busy until it is taken.
// The program's own terminal is refused as a line.

#include <array>
#include <string>
#include <termios.h>

#include "platform/host/received_bytes.h"
#include "platform/pc/serial_line.h"

namespace platform::posix {

class HostSerialLine final : public pc::SerialLine {
public:
    explicit HostSerialLine(std::string path) : path_(std::move(path)) {}
    ~HostSerialLine() override { Detach(); }
    HostSerialLine(const HostSerialLine&) = delete;
    HostSerialLine& operator=(const HostSerialLine&) = delete;

    bool Exists() override;
    bool Attach() override;
    std::string FailureReason() const override { return failure_; }
    std::string DeviceName() const override { return path_; }
    void Configure(const pc::LineSettings& settings) override;
    void SetModemControl(const pc::ModemControlLines& lines) override;
    pc::ModemStatusLines ModemStatus(Microseconds now) override;
    bool Transmit(std::uint8_t byte, Microseconds now) override;
    pc::OutputState Output(Microseconds now) override;
    std::optional<std::uint8_t> Receive(Microseconds now) override;
    Microseconds NextReceiveTime() const override;
    int ReadableDescriptor() const override { return hungUp_ ? -1 : fd_; }
    // Read when the machine wakes, and while it runs once a character time
    // at most: a receiver that talks all the time costs no wake-up per byte.
    bool ReceivesInBatches() const override { return true; }
    void FoundEmpty(Microseconds now) override;
    std::size_t TakeUpArrivals(Microseconds now) override;
    void Detach() override;

private:
    bool Fail(const std::string& reason);
    void NoteHangUp();
    bool LookForHangUp(Microseconds now);
    void FillReceiveBuffer(Microseconds now, bool waited);
    bool WaitForOutputToDrain() const;

    std::string path_;
    std::string failure_;
    int fd_ = -1;
    termios original_{};
    termios modes_{};       // as set here last
    bool drainedSinceWrite_ = true;  // nothing written since a look found the output queue empty
    bool breakOn_ = false;
    Microseconds characterTime_ = 0;  // at the speed last configured; 0 before
    Microseconds outputDeadline_ = 0;  // the byte last taken has stopped when not out by then
    bool hasModemLines_ = true;
    bool hungUp_ = false;

    pc::ModemStatusLines status_{};
    Microseconds statusReadAt_ = -1'000'000;

    ReceivedBytes received_;
    Microseconds lastEmptyRead_ = -1'000'000;
    Microseconds foundEmptyAt_ = -1'000'000;  // by a wait that looked at the device as it ended
    Microseconds hangUpLookedAt_ = -1'000'000;  // when a look last found the device still there
};

}  // namespace platform::posix

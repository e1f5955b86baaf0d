#pragma once

// A serial port of Windows (COM1 is \\.\COM1) driven through the Win32
// comm API. Opened when its UART is first touched, shared with no other
// program (Windows refuses a second open by itself); its DCB and time-outs
// are put back as they were found when it is given back.
//
// SetCommState takes the speed and framing, EscapeCommFunction sets DTR and
// RTS, GetCommModemStatus reads CTS; a driver without modem lines (Wine on
// a pseudo-terminal answers "not supported") reads as CTS, DSR and carrier
// on. The time-outs let a read return at once with what has come, and a
// write give up after a millisecond when the driver's queue is full, so a
// byte the port cannot take is refused, never waited for: the UART's
// transmitter stays busy until it is taken. A byte counts as sent once the
// driver's output queue is empty with no error before. A port that fails
// as an unplugged adapter does is taken as a pulled cable: every modem
// status line reads off from then on and nothing more is sent or received.

#include <array>
#include <string>

#include "platform/host/windows/comm_api.h"
#include "platform/host/received_bytes.h"
#include "platform/pc/serial_line.h"

namespace platform::windows {

// The Win32 path of a port name: COMn (any case) is \\.\COMn, which also
// reaches COM10 and above; any other name is taken as it is written.
std::wstring CommPortPath(const std::string& device);

class HostSerialLine final : public pc::SerialLine {
public:
    explicit HostSerialLine(std::string device, CommApi& api = SystemCommApi());
    ~HostSerialLine() override { Detach(); }
    HostSerialLine(const HostSerialLine&) = delete;
    HostSerialLine& operator=(const HostSerialLine&) = delete;

    bool Exists() override;
    bool Attach() override;
    std::string FailureReason() const override { return failure_; }
    std::string DeviceName() const override { return device_; }
    void Configure(const pc::LineSettings& settings) override;
    void SetModemControl(const pc::ModemControlLines& lines) override;
    pc::ModemStatusLines ModemStatus(Microseconds now) override;
    bool Transmit(std::uint8_t byte, Microseconds now) override;
    pc::OutputState Output(Microseconds now) override;
    std::optional<std::uint8_t> Receive(Microseconds now) override;
    Microseconds NextReceiveTime() const override;
    void Detach() override;

private:
    bool Fail(const std::string& reason);
    // Takes note of a failed call: a port that has gone is hung up; any
    // other error is the reason given for it.
    void NoteError(DWORD error);
    void FillReceiveBuffer(Microseconds now);
    bool WaitForOutputToDrain();

    std::string device_;
    std::wstring path_;
    CommApi& api_;
    std::string failure_;
    HANDLE port_ = nullptr;
    DCB original_{};
    COMMTIMEOUTS originalTimeouts_{};
    bool timeoutsSaved_ = false;
    bool breakOn_ = false;
    Microseconds characterTime_ = 0;   // at the speed last configured; 0 before
    Microseconds outputDeadline_ = 0;  // the byte last taken has stopped when not out by then
    bool hasModemLines_ = true;
    bool hungUp_ = false;

    pc::ModemStatusLines status_{};
    Microseconds statusReadAt_ = -1'000'000;

    ReceivedBytes received_;
    Microseconds lastEmptyRead_ = -1'000'000;
};

}  // namespace platform::windows

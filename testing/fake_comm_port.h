#pragma once

// A COM port held in memory behind the comm API seam: what a test cannot
// see or make happen under Wine, where the port is a pseudo-terminal (DTR
// and RTS as the program sets them, CTS as the receiver holds it, a queue
// that does not drain, an adapter unplugged while open).

#include <deque>
#include <string>
#include <vector>

#include "platform/host/windows/comm_api.h"

namespace platform::windows::testing {

class FakeCommPort final : public CommApi {
public:
    FakeCommPort();

    // What the port does.
    DWORD openError = 0;                    // CreateFileW fails with this
    DWORD fileType = FILE_TYPE_CHAR;
    bool isSerialPort = true;               // GetCommState works
    std::vector<std::wstring> knownDevices{L"COM1", L"COM2"};
    DCB state{};                            // as the driver holds it
    DWORD roundedBaud = 0;                  // the driver takes this speed instead, when set
    COMMTIMEOUTS timeouts{};
    DWORD escapeError = 0;                  // EscapeCommFunction fails with this
    DWORD modemStatus = MS_CTS_ON | MS_DSR_ON;
    DWORD modemStatusError = 0;             // GetCommModemStatus fails with this
    DWORD writeError = 0;
    bool writeTimesOut = false;             // the output queue is full
    DWORD outputQueued = 0;                 // bytes ClearCommError reports queued
    bool drains = true;                     // the queue empties when waited on
    DWORD statusError = 0;
    std::deque<std::uint8_t> incoming;

    // What the program did.
    std::wstring openedPath;
    int openCount = 0;
    int closeCount = 0;
    std::vector<DCB> statesSet;
    std::vector<COMMTIMEOUTS> timeoutsSet;
    std::vector<DWORD> escapes;
    std::vector<DWORD> purges;
    std::vector<std::uint8_t> written;
    DWORD inputQueueAsked = 0;
    DWORD outputQueueAsked = 0;
    int breaksSet = 0;
    int breaksCleared = 0;
    int pauses = 0;

    HANDLE Open(const std::wstring& path) override;
    void Close(HANDLE port) override;
    bool DeviceKnown(const std::wstring& dosName) override;
    DWORD FileType(HANDLE) override { return fileType; }
    BOOL GetState(HANDLE, DCB& found) override;
    BOOL SetState(HANDLE, const DCB& wanted) override;
    BOOL GetTimeouts(HANDLE, COMMTIMEOUTS& found) override;
    BOOL SetTimeouts(HANDLE, const COMMTIMEOUTS& wanted) override;
    BOOL Setup(HANDLE, DWORD inputQueue, DWORD outputQueue) override;
    BOOL Purge(HANDLE, DWORD flags) override;
    BOOL Escape(HANDLE, DWORD function) override;
    BOOL SetBreak(HANDLE) override;
    BOOL ClearBreak(HANDLE) override;
    BOOL ModemStatus(HANDLE, DWORD& status) override;
    BOOL Status(HANDLE, DWORD& errors, COMSTAT& status) override;
    BOOL Write(HANDLE, const void* bytes, DWORD size, DWORD& count) override;
    BOOL Read(HANDLE, void* bytes, DWORD size, DWORD& count) override;
    DWORD LastError() override { return lastError_; }
    void Pause(DWORD milliseconds) override;
    ULONGLONG Milliseconds() override { return milliseconds_; }

private:
    BOOL Failing(DWORD error);

    DWORD lastError_ = 0;
    ULONGLONG milliseconds_ = 1'000;
};

// Two DCBs alike in every field.
bool SameState(const DCB& left, const DCB& right);

}  // namespace platform::windows::testing

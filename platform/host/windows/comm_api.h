#pragma once

// The Win32 calls the comm serial line makes, one for one, behind a small
// interface: the program uses the system's, and tests put in a port of
// their own to show what Wine cannot (DTR and RTS as set, CTS as read, a
// port unplugged in use). Each call returns what the Win32 call does and
// leaves its error for LastError.

#include <windows.h>

#include <string>

namespace platform::windows {

class CommApi {
public:
    virtual ~CommApi() = default;

    // CreateFileW for reading and writing, shared with nobody; null when it fails.
    virtual HANDLE Open(const std::wstring& path) = 0;
    virtual void Close(HANDLE port) = 0;
    // QueryDosDeviceW: whether the system knows a device of this DOS name.
    virtual bool DeviceKnown(const std::wstring& dosName) = 0;
    virtual DWORD FileType(HANDLE port) = 0;

    virtual BOOL GetState(HANDLE port, DCB& state) = 0;
    virtual BOOL SetState(HANDLE port, const DCB& state) = 0;
    virtual BOOL GetTimeouts(HANDLE port, COMMTIMEOUTS& timeouts) = 0;
    virtual BOOL SetTimeouts(HANDLE port, const COMMTIMEOUTS& timeouts) = 0;
    virtual BOOL Setup(HANDLE port, DWORD inputQueue, DWORD outputQueue) = 0;
    virtual BOOL Purge(HANDLE port, DWORD flags) = 0;
    virtual BOOL Escape(HANDLE port, DWORD function) = 0;
    virtual BOOL SetBreak(HANDLE port) = 0;
    virtual BOOL ClearBreak(HANDLE port) = 0;
    virtual BOOL ModemStatus(HANDLE port, DWORD& status) = 0;
    // ClearCommError: the queues and the line errors since the last call.
    virtual BOOL Status(HANDLE port, DWORD& errors, COMSTAT& status) = 0;

    virtual BOOL Write(HANDLE port, const void* bytes, DWORD size, DWORD& written) = 0;
    virtual BOOL Read(HANDLE port, void* bytes, DWORD size, DWORD& read) = 0;

    virtual DWORD LastError() = 0;
    // Sleep and GetTickCount64, for the bounded wait for the output to
    // drain at the end.
    virtual void Pause(DWORD milliseconds) = 0;
    virtual ULONGLONG Milliseconds() = 0;
};

// The system's comm API.
CommApi& SystemCommApi();

}  // namespace platform::windows

/*
 * Gives the comm interface its working form: thin calls straight into Win32 that keep no state of
 * their own. The caller holds the handle from Open to Close and passes it to the port calls
 * between. A failed call leaves its code with the thread, and LastError fetches it. Reads and
 * writes are synchronous, so how long they may block is set through SetTimeouts.
 */
#include "platform/host/windows/comm_api.h"

#include <array>

namespace platform::windows {
namespace {

class SystemComm final : public CommApi {
public:
    HANDLE Open(const std::wstring& path) override
    {
        // Without FILE_FLAG_OVERLAPPED the handle is synchronous, which is why Read and Write
        // below can pass a null OVERLAPPED.
        HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; turning it into
        // null lets callers make one plain test.
        return port == INVALID_HANDLE_VALUE ? nullptr : port;
    }
    void Close(HANDLE port) override { CloseHandle(port); }
    bool DeviceKnown(const std::wstring& dosName) override
    {
        std::array<wchar_t, MAX_PATH> target{};
        return QueryDosDeviceW(dosName.c_str(), target.data(), static_cast<DWORD>(target.size())) != 0;
    }
    DWORD FileType(HANDLE port) override { return GetFileType(port); }
    BOOL GetState(HANDLE port, DCB& state) override
    {
        // GetCommState needs the structure's size filled in beforehand, so callers may pass a
        // zeroed DCB.
        state.DCBlength = sizeof state;
        return GetCommState(port, &state);
    }
    BOOL SetState(HANDLE port, const DCB& state) override
    {
        // SetCommState takes a pointer to non-const, so a copy keeps the caller's state const.
        DCB copy = state;
        return SetCommState(port, &copy);
    }
    BOOL GetTimeouts(HANDLE port, COMMTIMEOUTS& timeouts) override { return GetCommTimeouts(port, &timeouts); }
    BOOL SetTimeouts(HANDLE port, const COMMTIMEOUTS& timeouts) override
    {
        COMMTIMEOUTS copy = timeouts;
        return SetCommTimeouts(port, &copy);
    }
    BOOL Setup(HANDLE port, DWORD inputQueue, DWORD outputQueue) override
    {
        return SetupComm(port, inputQueue, outputQueue);
    }
    BOOL Purge(HANDLE port, DWORD flags) override { return PurgeComm(port, flags); }
    BOOL Escape(HANDLE port, DWORD function) override { return EscapeCommFunction(port, function); }
    BOOL SetBreak(HANDLE port) override { return SetCommBreak(port); }
    BOOL ClearBreak(HANDLE port) override { return ClearCommBreak(port); }
    BOOL ModemStatus(HANDLE port, DWORD& status) override { return GetCommModemStatus(port, &status); }
    BOOL Status(HANDLE port, DWORD& errors, COMSTAT& status) override
    {
        return ClearCommError(port, &errors, &status);
    }
    BOOL Write(HANDLE port, const void* bytes, DWORD size, DWORD& written) override
    {
        return WriteFile(port, bytes, size, &written, nullptr);
    }
    BOOL Read(HANDLE port, void* bytes, DWORD size, DWORD& read) override
    {
        return ReadFile(port, bytes, size, &read, nullptr);
    }
    // Ask straight after the call that failed: a later Win32 call on the same thread may overwrite
    // the code.
    DWORD LastError() override { return GetLastError(); }
    void Pause(DWORD milliseconds) override { Sleep(milliseconds); }
    ULONGLONG Milliseconds() override { return GetTickCount64(); }
};

}  // namespace

CommApi& SystemCommApi()
{
    static SystemComm api;
    return api;
}

}  // namespace platform::windows

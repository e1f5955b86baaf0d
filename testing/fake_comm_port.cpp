/*
 * Plays a Windows serial port driver from memory: a test sets the public fields to choose how
 * calls answer, then reads back what was asked. A failing call leaves its error code for
 * LastError, and a successful one doesn't clear it. Written bytes and bytes waiting to be read are
 * kept apart, so nothing loops back. The clock moves only in Pause.
 */
#include "testing/fake_comm_port.h"

#include <algorithm>
#include <cstring>

namespace platform::windows::testing {
namespace {

// Every call ignores the handle it is given, so this value only has to differ from the null of a
// failed Open.
HANDLE const PortHandle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4242));

}  // namespace

FakeCommPort::FakeCommPort()
{
    // A port as Windows leaves it: 9600 baud 8N1, DTR and RTS on, no flow control.
    state.DCBlength = sizeof state;
    state.BaudRate = CBR_9600;
    state.ByteSize = 8;
    state.Parity = NOPARITY;
    state.StopBits = ONESTOPBIT;
    state.fBinary = TRUE;
    state.fDtrControl = DTR_CONTROL_ENABLE;
    state.fRtsControl = RTS_CONTROL_ENABLE;
    state.XonChar = 0x11;
    state.XoffChar = 0x13;
    timeouts = COMMTIMEOUTS{0, 0, 0, 0, 0};
}

BOOL FakeCommPort::Failing(DWORD error)
{
    lastError_ = error;
    return FALSE;
}

HANDLE FakeCommPort::Open(const std::wstring& path)
{
    // The path is kept even when the open fails, while openCount counts successes only.
    openedPath = path;
    if (openError != 0) {
        lastError_ = openError;
        return nullptr;
    }
    ++openCount;
    return PortHandle;
}

void FakeCommPort::Close(HANDLE)
{
    ++closeCount;
}

bool FakeCommPort::DeviceKnown(const std::wstring& dosName)
{
    return std::find(knownDevices.begin(), knownDevices.end(), dosName) != knownDevices.end();
}

BOOL FakeCommPort::GetState(HANDLE, DCB& found)
{
    if (!isSerialPort)
        return Failing(ERROR_INVALID_FUNCTION);
    found = state;
    return TRUE;
}

BOOL FakeCommPort::SetState(HANDLE, const DCB& wanted)
{
    if (!isSerialPort)
        return Failing(ERROR_INVALID_FUNCTION);
    // The log keeps the request, state what the driver made of it: with roundedBaud 1200, a
    // request for 9600 is logged as 9600 but GetState then finds 1200.
    statesSet.push_back(wanted);
    state = wanted;
    if (roundedBaud != 0)
        state.BaudRate = roundedBaud;
    return TRUE;
}

BOOL FakeCommPort::GetTimeouts(HANDLE, COMMTIMEOUTS& found)
{
    found = timeouts;
    return TRUE;
}

BOOL FakeCommPort::SetTimeouts(HANDLE, const COMMTIMEOUTS& wanted)
{
    timeoutsSet.push_back(wanted);
    timeouts = wanted;
    return TRUE;
}

BOOL FakeCommPort::Setup(HANDLE, DWORD inputQueue, DWORD outputQueue)
{
    inputQueueAsked = inputQueue;
    outputQueueAsked = outputQueue;
    return TRUE;
}

BOOL FakeCommPort::Purge(HANDLE, DWORD flags)
{
    purges.push_back(flags);
    if ((flags & PURGE_TXCLEAR) != 0)
        outputQueued = 0;
    return TRUE;
}

BOOL FakeCommPort::Escape(HANDLE, DWORD function)
{
    if (escapeError != 0)
        return Failing(escapeError);
    escapes.push_back(function);
    return TRUE;
}

BOOL FakeCommPort::SetBreak(HANDLE)
{
    ++breaksSet;
    return TRUE;
}

BOOL FakeCommPort::ClearBreak(HANDLE)
{
    ++breaksCleared;
    return TRUE;
}

BOOL FakeCommPort::ModemStatus(HANDLE, DWORD& status)
{
    if (modemStatusError != 0)
        return Failing(modemStatusError);
    status = modemStatus;
    return TRUE;
}

BOOL FakeCommPort::Status(HANDLE, DWORD& errors, COMSTAT& status)
{
    if (statusError != 0)
        return Failing(statusError);
    errors = 0;
    status = COMSTAT{};
    status.cbInQue = static_cast<DWORD>(incoming.size());
    // Write never adds to this count; it stays as the test set it until a purge or a draining
    // pause zeroes it.
    status.cbOutQue = outputQueued;
    return TRUE;
}

BOOL FakeCommPort::Write(HANDLE, const void* bytes, DWORD size, DWORD& count)
{
    count = 0;
    if (writeError != 0)
        return Failing(writeError);
    if (writeTimesOut)
        return TRUE;  // a write time-out succeeds, having written nothing
    const auto* values = static_cast<const std::uint8_t*>(bytes);
    written.insert(written.end(), values, values + size);
    count = size;
    return TRUE;
}

BOOL FakeCommPort::Read(HANDLE, void* bytes, DWORD size, DWORD& count)
{
    count = 0;
    auto* values = static_cast<std::uint8_t*>(bytes);
    // An empty queue still succeeds with count 0; three bytes waiting and a size of 8 give count
    // 3.
    while (count < size && !incoming.empty()) {
        values[count++] = incoming.front();
        incoming.pop_front();
    }
    return TRUE;
}

void FakeCommPort::Pause(DWORD milliseconds)
{
    ++pauses;
    // No real time passes, and one pause of any length empties a draining queue.
    milliseconds_ += milliseconds;
    if (drains)
        outputQueued = 0;
}

bool SameState(const DCB& left, const DCB& right)
{
    // Raw bytes take in the bit fields and reserved members too, so these must also match.
    return std::memcmp(&left, &right, sizeof left) == 0;
}

}  // namespace platform::windows::testing

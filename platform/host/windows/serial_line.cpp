#include "platform/host/windows/serial_line.h"

#include <algorithm>
#include <cwctype>

#include "platform/host/port_wiring.h"
#include "platform/host/windows/text.h"

namespace platform::windows {
namespace {

// How long a modem-status reading stays good, as on POSIX.
constexpr Microseconds ModemStatusLifetime = 200;
// How soon to look again after finding the port empty. A read is a call
// into the driver; the UART takes at most one byte per character time.
constexpr Microseconds EmptyReadRetry = 1'000;
// Given back, the port may take this long beyond the time its queued
// characters need at the line speed; a port that takes longer has stopped.
constexpr Microseconds DrainSlack = 250'000;
constexpr DWORD DrainPollMilliseconds = 1;

// The driver's queues, and how long a write waits for room in a full one.
constexpr DWORD QueueSize = 4096;
constexpr DWORD WriteTimeoutMilliseconds = 1;

constexpr const char* NoSuchPort = "no such port";
constexpr const char* AccessDenied = "access denied (in use by another program?)";
constexpr const char* NotASerialPort = "not a serial port";
constexpr const char* HungUpReason = "the port has gone";
constexpr const char* NotTakingReason = "the port is not taking bytes";
constexpr const char* StoppedReason = "the port stopped sending";
constexpr const char* SettingsNotTaken = "the port did not take the line settings";

std::string DescribeError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return NoSuchPort;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return AccessDenied;
    default:
        return SystemErrorText(error);
    }
}

// What the driver of a port answers once its device has gone (a USB
// adapter unplugged while open).
bool MeansGone(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

// What a driver without modem lines answers: Wine on a pseudo-terminal
// gives ERROR_NOT_SUPPORTED, virtual ports ERROR_INVALID_FUNCTION.
bool MeansNoModemLines(DWORD error)
{
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER;
}

// COMn, any case, for n from 1 up.
bool IsComName(std::wstring_view name)
{
    if (name.size() < 4 || std::towupper(name[0]) != L'C' || std::towupper(name[1]) != L'O' ||
        std::towupper(name[2]) != L'M' || name[3] == L'0')
        return false;
    return std::all_of(name.begin() + 3, name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

constexpr std::wstring_view DevicePrefix = L"\\\\.\\";

// The DOS device name a port path reaches, for QueryDosDevice; empty for a
// path that names no COM port.
std::wstring DosDeviceName(const std::wstring& path)
{
    std::wstring_view name = path;
    if (name.substr(0, DevicePrefix.size()) == DevicePrefix)
        name.remove_prefix(DevicePrefix.size());
    if (!IsComName(name))
        return {};
    std::wstring upper(name);
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    return upper;
}

BYTE StopBitsFor(const pc::LineSettings& settings)
{
    if (settings.stopBits != 2)
        return ONESTOPBIT;
    // As the 8250: two stop bits with a 5-bit word are one and a half.
    return settings.dataBits == 5 ? ONE5STOPBITS : TWOSTOPBITS;
}

BYTE ParityFor(pc::Parity parity)
{
    switch (parity) {
    case pc::Parity::None:
        break;
    case pc::Parity::Odd:
        return ODDPARITY;
    case pc::Parity::Even:
        return EVENPARITY;
    case pc::Parity::Mark:
        return MARKPARITY;
    case pc::Parity::Space:
        return SPACEPARITY;
    }
    return NOPARITY;
}

// Raw bytes both ways: no flow control of the driver's own, no character
// replaced or dropped, DTR and RTS left to EscapeCommFunction.
DCB RawState(const DCB& found)
{
    DCB state = found;
    state.DCBlength = sizeof state;
    state.fBinary = TRUE;
    state.fOutxCtsFlow = FALSE;
    state.fOutxDsrFlow = FALSE;
    state.fDtrControl = DTR_CONTROL_DISABLE;
    state.fDsrSensitivity = FALSE;
    state.fTXContinueOnXoff = TRUE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    state.fErrorChar = FALSE;
    state.fNull = FALSE;
    state.fRtsControl = RTS_CONTROL_DISABLE;
    state.fAbortOnError = FALSE;
    return state;
}

}  // namespace

std::wstring CommPortPath(const std::string& device)
{
    const std::wstring wide = Widen(device);
    return IsComName(wide) ? std::wstring(DevicePrefix) + wide : wide;
}

HostSerialLine::HostSerialLine(std::string device, CommApi& api)
    : device_(std::move(device)), path_(CommPortPath(device_)), api_(api)
{
}

bool HostSerialLine::Fail(const std::string& reason)
{
    failure_ = reason;
    if (port_ != nullptr)
        api_.Close(port_);
    port_ = nullptr;
    return false;
}

void HostSerialLine::NoteError(DWORD error)
{
    if (MeansGone(error)) {
        hungUp_ = true;  // a pulled cable: nothing the port holds will leave
        failure_ = HungUpReason;
    } else {
        failure_ = SystemErrorText(error);
    }
}

bool HostSerialLine::Exists()
{
    if (NamesNetworkPort(device_)) {
        failure_ = NoNetworkPorts;
        return false;
    }
    // Only a COM port can be asked after without opening it.
    const std::wstring dosName = DosDeviceName(path_);
    if (dosName.empty() || api_.DeviceKnown(dosName))
        return true;
    failure_ = NoSuchPort;
    return false;
}

bool HostSerialLine::Attach()
{
    port_ = api_.Open(path_);
    if (port_ == nullptr)
        return Fail(DescribeError(api_.LastError()));
    original_ = DCB{};
    if (!api_.GetState(port_, original_)) {
        // Wine opens a port whose device is not there and then knows no
        // type for it; a file or a pipe opened by name is no serial port.
        return Fail(api_.FileType(port_) == FILE_TYPE_UNKNOWN ? NoSuchPort : NotASerialPort);
    }
    timeoutsSaved_ = api_.GetTimeouts(port_, originalTimeouts_) != 0;

    api_.Setup(port_, QueueSize, QueueSize);
    if (!api_.SetState(port_, RawState(original_)))
        return Fail(DescribeError(api_.LastError()));
    const COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, WriteTimeoutMilliseconds};
    if (!api_.SetTimeouts(port_, timeouts))
        return Fail(DescribeError(api_.LastError()));
    // A UART starts with an empty receiver; drop what the driver held from before.
    api_.Purge(port_, PURGE_RXCLEAR);
    failure_.clear();
    hungUp_ = false;
    return true;
}

void HostSerialLine::Configure(const pc::LineSettings& settings)
{
    if (port_ == nullptr || hungUp_)
        return;
    characterTime_ = settings.CharacterTime();
    if (settings.Baud() != 0) {
        DCB state{};
        if (!api_.GetState(port_, state))
            return NoteError(api_.LastError());
        state.BaudRate = settings.Baud();
        state.ByteSize = static_cast<BYTE>(std::clamp<int>(settings.dataBits, 5, 8));
        state.Parity = ParityFor(settings.parity);
        state.fParity = settings.parity == pc::Parity::None ? FALSE : TRUE;
        state.StopBits = StopBitsFor(settings);
        if (!api_.SetState(port_, state))
            return NoteError(api_.LastError());
        // Read back: a driver may round a speed it cannot make.
        DCB taken{};
        if (api_.GetState(port_, taken) &&
            (taken.BaudRate != state.BaudRate || taken.ByteSize != state.ByteSize || taken.Parity != state.Parity ||
             taken.StopBits != state.StopBits))
            failure_ = SettingsNotTaken;
    }
    if (settings.breakOn != breakOn_) {
        breakOn_ = settings.breakOn;
        if (!(breakOn_ ? api_.SetBreak(port_) : api_.ClearBreak(port_)))
            NoteError(api_.LastError());
    }
}

void HostSerialLine::SetModemControl(const pc::ModemControlLines& lines)
{
    if (port_ == nullptr || hungUp_ || !hasModemLines_)
        return;
    for (const DWORD function : {lines.dataTerminalReady ? DWORD{SETDTR} : DWORD{CLRDTR},
                                 lines.requestToSend ? DWORD{SETRTS} : DWORD{CLRRTS}}) {
        if (api_.Escape(port_, function))
            continue;
        const DWORD error = api_.LastError();
        if (MeansNoModemLines(error))
            hasModemLines_ = false;
        else
            NoteError(error);
        return;
    }
}

pc::ModemStatusLines HostSerialLine::ModemStatus(Microseconds now)
{
    // With the port gone every input reads off, as the UART's line
    // receivers read a cable that is not there.
    if (port_ == nullptr || hungUp_)
        return {};
    if (now - statusReadAt_ < ModemStatusLifetime)
        return status_;
    statusReadAt_ = now;
    if (hasModemLines_) {
        DWORD bits = 0;
        if (api_.ModemStatus(port_, bits)) {
            status_ = pc::ModemStatusLines{(bits & MS_CTS_ON) != 0, (bits & MS_DSR_ON) != 0,
                                           (bits & MS_RING_ON) != 0, (bits & MS_RLSD_ON) != 0};
            return status_;
        }
        const DWORD error = api_.LastError();
        if (!MeansNoModemLines(error)) {
            NoteError(error);
            if (hungUp_)
                return {};
        }
        hasModemLines_ = false;
    }
    // Without modem lines the far end counts as ready.
    status_ = pc::ModemStatusLines{true, true, false, true};
    return status_;
}

bool HostSerialLine::Transmit(std::uint8_t byte, Microseconds now)
{
    if (port_ == nullptr || hungUp_)
        return false;  // a dead line takes nothing
    DWORD written = 0;
    if (!api_.Write(port_, &byte, 1, written)) {
        NoteError(api_.LastError());
        return false;
    }
    if (written == 0) {
        // The write timed out: the driver's queue is full. The UART holds
        // the byte and offers it again.
        failure_ = NotTakingReason;
        return false;
    }
    failure_.clear();
    const Microseconds characterTime = characterTime_ > 0 ? characterTime_ : pc::SlowestCharacterTime;
    outputDeadline_ = now + characterTime + DrainSlack;
    return true;
}

pc::OutputState HostSerialLine::Output(Microseconds now)
{
    if (port_ == nullptr || hungUp_)
        return pc::OutputState::Lost;
    DWORD errors = 0;
    COMSTAT status{};
    if (!api_.Status(port_, errors, status)) {
        NoteError(api_.LastError());
        return pc::OutputState::Lost;
    }
    if (status.cbOutQue == 0)
        return pc::OutputState::Drained;
    if (now < outputDeadline_)
        return pc::OutputState::Draining;
    failure_ = StoppedReason;
    return pc::OutputState::Lost;
}

void HostSerialLine::FillReceiveBuffer(Microseconds now)
{
    if (port_ == nullptr || hungUp_ || !received_.Empty() || now - lastEmptyRead_ < EmptyReadRetry)
        return;
    DWORD count = 0;
    const std::span<std::uint8_t> space = received_.Space();
    if (!api_.Read(port_, space.data(), static_cast<DWORD>(space.size()), count)) {
        lastEmptyRead_ = now;
        NoteError(api_.LastError());
        return;
    }
    if (count == 0) {
        lastEmptyRead_ = now;
        return;
    }
    received_.Filled(count);
}

std::optional<std::uint8_t> HostSerialLine::Receive(Microseconds now)
{
    FillReceiveBuffer(now);
    return received_.Take();
}

Microseconds HostSerialLine::NextReceiveTime() const
{
    return received_.Empty() ? Forever : 0;
}

bool HostSerialLine::WaitForOutputToDrain()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!api_.Status(port_, errors, status))
        return false;
    const Microseconds characterTime = characterTime_ > 0 ? characterTime_ : pc::SlowestCharacterTime;
    const ULONGLONG allowed = static_cast<ULONGLONG>((status.cbOutQue * characterTime + DrainSlack) / 1000);
    const ULONGLONG deadline = api_.Milliseconds() + allowed;
    while (status.cbOutQue > 0 && api_.Milliseconds() < deadline) {
        api_.Pause(DrainPollMilliseconds);
        if (!api_.Status(port_, errors, status))
            return false;
    }
    return status.cbOutQue == 0;
}

void HostSerialLine::Detach()
{
    if (port_ == nullptr)
        return;
    // A port that has gone has no settings left to put back.
    if (!hungUp_) {
        if (breakOn_)
            api_.ClearBreak(port_);
        // Bytes still queued leave at the speed they were sent with before
        // the port's own settings come back; a port that has stopped taking
        // them is not waited on for ever, and what it holds is dropped.
        if (!WaitForOutputToDrain())
            api_.Purge(port_, PURGE_TXABORT | PURGE_TXCLEAR);
        api_.SetState(port_, original_);
        if (timeoutsSaved_)
            api_.SetTimeouts(port_, originalTimeouts_);
    }
    api_.Close(port_);
    port_ = nullptr;
}

}  // namespace platform::windows

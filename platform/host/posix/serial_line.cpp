#include "platform/host/posix/serial_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/posix/hang_up.h"
#include "platform/host/posix/monotonic_clock.h"
#include "platform/host/posix/own_terminal.h"
#include "platform/host/posix/serial_device_node.h"
#include "platform/host/posix/terminal_modes.h"

namespace platform::posix {
namespace {

// How long a modem-status reading stays good; CTS does not change faster
// than the driver can care about, and this keeps polling loops cheap.
constexpr Microseconds ModemStatusLifetime = 200;
// How soon to look again after finding the device empty, before a speed
// is set; after, one character time: no byte can come sooner.
constexpr Microseconds EmptyReadRetry = 50;
// Given back, the device may take this long beyond the time its queued
// characters need at the line speed; a device that takes longer has stopped.
constexpr Microseconds DrainSlack = 250'000;
constexpr Microseconds DrainPollInterval = 1'000;

constexpr const char* HungUpReason = "the device hung up";
constexpr const char* NotTakingReason = "the device is not taking bytes";
constexpr const char* StoppedReason = "the device stopped sending";

struct SpeedEntry {
    std::uint32_t baud;
    speed_t speed;
};

constexpr std::array<SpeedEntry, 17> HostSpeeds{{
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
    {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
}};

// The host speed nearest to what the divisor gives; the BIOS speeds are exact.
speed_t NearestSpeed(std::uint32_t baud)
{
    const SpeedEntry* best = &HostSpeeds.front();
    for (const auto& entry : HostSpeeds) {
        const auto distance = [baud](std::uint32_t b) { return b > baud ? b - baud : baud - b; };
        if (distance(entry.baud) < distance(best->baud))
            best = &entry;
    }
    return best->speed;
}

template <typename Call>
int RetryOnInterrupt(Call call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

bool HostSerialLine::Fail(const std::string& reason)
{
    failure_ = reason;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    return false;
}

void HostSerialLine::NoteHangUp()
{
    // A pulled cable: nothing the device holds will leave.
    hungUp_ = true;
    failure_ = HungUpReason;
}

bool HostSerialLine::LookForHangUp(Microseconds now)
{
    // A look that found the device there within the character time answers
    // for this one: the machine looks at the end of each character (the
    // wait looks, or the drain's ioctl answers), and the driver asks again
    // as it reads the modem status for the next.
    const Microseconds lifetime = std::max(ModemStatusLifetime, characterTime_);
    if (now - hangUpLookedAt_ < lifetime)
        return false;
    if (HungUp(fd_))
        return true;
    hangUpLookedAt_ = now;
    return false;
}

bool HostSerialLine::Exists()
{
    struct stat info {};
    if (stat(path_.c_str(), &info) == 0)
        return true;
    failure_ = DescribeDeviceError(errno);
    return false;
}

bool HostSerialLine::Attach()
{
    // A file, a folder, a socket or a device that is no terminal is not
    // opened at all: opening some (a FIFO, a watchdog) has effects of its own.
    if (CheckDeviceNode(path_).node == DeviceNode::NotSerial)
        return Fail(NotASerialDevice);
    fd_ = RetryOnInterrupt([this] { return open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); });
    if (fd_ < 0)
        return Fail(DescribeDeviceError(errno));
    // Only a terminal device has modes to read; nothing is set yet.
    if (tcgetattr(fd_, &original_) < 0)
        return Fail(errno == ENOTTY || errno == EINVAL ? NotASerialDevice : DescribeDeviceError(errno));
    // Before anything is set, so the terminal's modes stay as they are.
    if (IsOwnTerminal(fd_))
        return Fail(OwnTerminalReason);
    // TIOCEXCL does not hold against root; an advisory lock is what other
    // terminal programs honour.
    if (RetryOnInterrupt([this] { return flock(fd_, LOCK_EX | LOCK_NB); }) < 0) {
        const int error = errno;
        return Fail(error == EWOULDBLOCK ? "in use by another program" : DescribeDeviceError(error));
    }

    termios raw = original_;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (!SetTerminalModes(fd_, ApplyModes::Now, raw))
        return Fail(DescribeDeviceError(errno));
    modes_ = raw;
    // A UART starts with an empty receiver; drop what the kernel held from before.
    tcflush(fd_, TCIFLUSH);
    failure_.clear();
    hungUp_ = false;
    return true;
}

void HostSerialLine::Configure(const pc::LineSettings& settings)
{
    if (fd_ < 0 || hungUp_)
        return;
    characterTime_ = settings.CharacterTime();
    termios attributes = modes_;  // as set here last
    const speed_t speed = NearestSpeed(settings.Baud());
    cfsetispeed(&attributes, speed);
    cfsetospeed(&attributes, speed);
    attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    static constexpr std::array<tcflag_t, 4> Sizes{CS5, CS6, CS7, CS8};
    attributes.c_cflag |= Sizes[static_cast<std::size_t>(std::clamp<int>(settings.dataBits, 5, 8) - 5)];
    if (settings.stopBits == 2)
        attributes.c_cflag |= CSTOPB;
    switch (settings.parity) {
    case pc::Parity::None:
        break;
    case pc::Parity::Odd:
        attributes.c_cflag |= PARENB | PARODD;
        break;
    case pc::Parity::Even:
        attributes.c_cflag |= PARENB;
        break;
    case pc::Parity::Mark:
        attributes.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case pc::Parity::Space:
        attributes.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (SetTerminalModes(fd_, ApplyModes::Now, attributes))
        modes_ = attributes;
    if (settings.breakOn != breakOn_) {
        breakOn_ = settings.breakOn;
        ioctl(fd_, breakOn_ ? TIOCSBRK : TIOCCBRK);
    }
}

void HostSerialLine::SetModemControl(const pc::ModemControlLines& lines)
{
    if (fd_ < 0 || hungUp_ || !hasModemLines_)
        return;
    int on = 0;
    int off = 0;
    (lines.dataTerminalReady ? on : off) |= TIOCM_DTR;
    (lines.requestToSend ? on : off) |= TIOCM_RTS;
    if ((on != 0 && ioctl(fd_, TIOCMBIS, &on) < 0) || (off != 0 && ioctl(fd_, TIOCMBIC, &off) < 0)) {
        // A pseudo-terminal has no modem lines and refuses these calls.
        if (MeansHungUp(errno))
            NoteHangUp();
        else
            hasModemLines_ = false;
    }
}

pc::ModemStatusLines HostSerialLine::ModemStatus(Microseconds now)
{
    // With the device gone every input reads off, as the UART's line
    // receivers read a cable that is not there.
    if (fd_ < 0 || hungUp_)
        return {};
    if (now - statusReadAt_ < ModemStatusLifetime)
        return status_;
    statusReadAt_ = now;
    if (hasModemLines_) {
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) == 0) {
            status_ = pc::ModemStatusLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0,
                                       (bits & TIOCM_RNG) != 0, (bits & TIOCM_CAR) != 0};
            return status_;
        }
        if (MeansHungUp(errno)) {
            NoteHangUp();
            return {};
        }
        hasModemLines_ = false;  // a pseudo-terminal: no modem lines at all
    }
    // Without modem lines the far end counts as ready for as long as the
    // device has not hung up.
    if (LookForHangUp(now)) {
        NoteHangUp();
        return {};
    }
    status_ = pc::ModemStatusLines{true, true, false, true};
    return status_;
}

bool HostSerialLine::Transmit(std::uint8_t byte, Microseconds now)
{
    if (fd_ < 0 || hungUp_)
        return false;  // a dead line takes nothing
    const ssize_t written = RetryOnInterrupt([&] { return static_cast<int>(write(fd_, &byte, 1)); });
    if (written == 1) {
        failure_.clear();
        drainedSinceWrite_ = false;
        const Microseconds characterTime = characterTime_ > 0 ? characterTime_ : pc::SlowestCharacterTime;
        outputDeadline_ = now + characterTime + DrainSlack;
        return true;
    }
    // The byte is not kept here: the UART holds it and offers it again.
    if (written < 0 && MeansHungUp(errno))
        NoteHangUp();
    else if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        failure_ = DescribeDeviceError(errno);
    else
        failure_ = NotTakingReason;  // the kernel's queue is full
    return false;
}

pc::OutputState HostSerialLine::Output(Microseconds now)
{
    // What tcdrain waits for, asked without waiting: a blocking drain would
    // stall the emulated PC, its receive interrupt included, so the UART
    // asks again at its own pace and this only looks. A pseudo-terminal's
    // queue always reads empty: there a byte has left once it was written
    // and no hang-up was seen by the end of its character time. A device
    // that has hung up answers the look with an error.
    if (fd_ < 0 || hungUp_)
        return pc::OutputState::Lost;
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) < 0) {
        if (MeansHungUp(errno))
            NoteHangUp();
        else
            failure_ = DescribeDeviceError(errno);
        return pc::OutputState::Lost;
    }
    hangUpLookedAt_ = now;  // a device that answers has not hung up
    drainedSinceWrite_ = queued == 0;
    if (queued == 0)
        return pc::OutputState::Drained;
    if (now < outputDeadline_)
        return pc::OutputState::Draining;
    failure_ = StoppedReason;
    return pc::OutputState::Lost;
}

void HostSerialLine::FoundEmpty(Microseconds now)
{
    foundEmptyAt_ = now;
    lastEmptyRead_ = now;
    hangUpLookedAt_ = now;
}

void HostSerialLine::FillReceiveBuffer(Microseconds now, bool waited)
{
    if (fd_ < 0 || hungUp_ || !received_.Empty() || now <= foundEmptyAt_)
        return;
    const Microseconds retry = characterTime_ > 0 ? characterTime_ : EmptyReadRetry;
    if (!waited && now - lastEmptyRead_ < retry)
        return;
    // One look tells an empty device from one with bytes and from one that
    // hung up: with VMIN and VTIME at 0 the last two would both read 0.
    pollfd state{fd_, POLLIN, 0};
    if (RetryOnInterrupt([&] { return poll(&state, 1, 0); }) <= 0) {
        lastEmptyRead_ = now;
        hangUpLookedAt_ = now;
        return;
    }
    bool hungUp = (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((state.revents & POLLIN) != 0) {
        const std::span<std::uint8_t> space = received_.Space();
        const ssize_t count = read(fd_, space.data(), space.size());
        if (count > 0) {
            received_.Filled(static_cast<std::size_t>(count));
            return;
        }
        hungUp = hungUp || (count < 0 && MeansHungUp(errno));
    }
    if (!hungUp) {
        lastEmptyRead_ = now;
        hangUpLookedAt_ = now;
        return;
    }
    // A hung-up device would wake every wait at once, so it is no longer
    // waited on.
    NoteHangUp();
}

std::optional<std::uint8_t> HostSerialLine::Receive(Microseconds now)
{
    FillReceiveBuffer(now, false);
    return received_.Take();
}

std::size_t HostSerialLine::TakeUpArrivals(Microseconds now)
{
    FillReceiveBuffer(now, true);
    return received_.Count();
}

Microseconds HostSerialLine::NextReceiveTime() const
{
    return received_.Empty() ? Forever : 0;
}

bool HostSerialLine::WaitForOutputToDrain() const
{
    if (drainedSinceWrite_)
        return true;  // looked at after the last byte was written, and empty
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) < 0)
        return false;
    const Microseconds characterTime = characterTime_ > 0 ? characterTime_ : pc::SlowestCharacterTime;
    const Microseconds deadline = MonotonicNow() + queued * characterTime + DrainSlack;
    while (queued > 0 && MonotonicNow() < deadline) {
        const timespec interval{0, DrainPollInterval * 1000};
        nanosleep(&interval, nullptr);
        if (ioctl(fd_, TIOCOUTQ, &queued) < 0)
            return false;
    }
    return queued == 0;
}

void HostSerialLine::Detach()
{
    if (fd_ < 0)
        return;
    // A hung-up device has no settings left to put back: it answers every
    // call with an error, and its descriptor only needs closing.
    if (!hungUp_) {
        if (breakOn_)
            ioctl(fd_, TIOCCBRK);
        // Bytes still queued in the kernel leave at the speed they were sent
        // with, before the original settings come back (TCSADRAIN then only
        // waits for the UART's own FIFO). A device that has stopped taking
        // them, a wedged adapter say, is not waited on for ever: what it
        // holds is dropped, which also keeps close from waiting on it.
        const bool drained = WaitForOutputToDrain();
        if (!drained)
            tcflush(fd_, TCOFLUSH);
        SetTerminalModes(fd_, drained ? ApplyModes::AfterOutput : ApplyModes::Now, original_);
    }
    close(fd_);  // also releases the lock
    fd_ = -1;
}

}  // namespace platform::posix

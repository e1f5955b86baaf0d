#include "tools/receiver_sim/receiver_simulator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/console/control_characters.h"
#include "tools/receiver_sim/device_hang_up.h"
#include "tools/receiver_sim/model_check.h"

namespace receiver_sim {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

constexpr std::uint8_t ChatterByte = 'R';
// Alternate ones and zeros, the usual pattern for loading a line.
constexpr std::uint8_t FloodByte = 0x55;
constexpr std::uint8_t BurstByte = 0xAA;
constexpr auto ChatterInterval = std::chrono::milliseconds(2);
// A flood at 4800 baud wants a character every 2 ms.
constexpr auto FloodLookInterval = std::chrono::milliseconds(1);
constexpr std::size_t FloodChunk = 256;
// A command without terminator counts as complete after this much silence:
// well inside the half second between "X0" and "H0", and many character
// times even at 1200 baud.
constexpr auto CommandGap = std::chrono::milliseconds(200);

unsigned BaudOf(speed_t speed)
{
    struct Entry {
        speed_t speed;
        unsigned baud;
    };
    static constexpr std::array<Entry, 17> Speeds{{
        {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200}, {B300, 300},
        {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200},
    }};
    for (const Entry& entry : Speeds)
        if (entry.speed == speed)
            return entry.baud;
    return 0;
}

std::string Printable(std::uint8_t value)
{
    char text[16];
    if (value >= 0x20 && value < 0x7F)
        std::snprintf(text, sizeof text, "%02X '%c'", value, value);
    else
        std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

}  // namespace

std::string LineSettingsSeen::Describe() const
{
    char text[128];
    std::snprintf(text, sizeof text, "%u baud, %u data bits, %s parity, %u stop bit%s%s", baud, dataBits,
                  parity == 'N' ? "no" : (parity == 'E' ? "even" : "odd"), stopBits, stopBits == 1 ? "" : "s",
                  raw ? ", raw" : ", cooked");
    return text;
}

std::string LineSettingsSeen::Framing() const
{
    return std::to_string(baud) + " " + std::to_string(dataBits) + parity + std::to_string(stopBits);
}

ReceiverSimulator::ReceiverSimulator() : start_(std::chrono::steady_clock::now())
{
    MakeTerminal();
}

ReceiverSimulator::~ReceiverSimulator()
{
    preparedHangUp_.reset();
    if (master_ >= 0)
        close(master_);
}

bool ReceiverSimulator::MakeTerminal()
{
    deviceName_.clear();
    // Close-on-exec: a program the test starts must not hold the receiver's
    // side open, or closing it would not hang the line up.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0)
        return false;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        close(master_);
        master_ = -1;
        return false;
    }
    deviceName_ = ptsname(master_);
    // A new pseudo-terminal whose far side was never opened reports no
    // hang-up, as if a program had it. Once the far side has been opened and
    // closed, the master reports a hang-up until the next program opens it.
    const int farSide = open(deviceName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (farSide >= 0)
        close(farSide);
    if (echoOff_)
        KeepEchoOff();
    found_ = CurrentSettings();
    return true;
}

void ReceiverSimulator::KeepEchoOff()
{
    echoOff_ = true;
    // On the master side the settings calls reach the program's side. The
    // program finds these settings and puts them back when it ends, so what
    // the receiver sends is never echoed back as if the program had said it,
    // also not a byte still on its way when the settings come back.
    termios attributes{};
    if (master_ >= 0 && tcgetattr(master_, &attributes) == 0) {
        attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        tcsetattr(master_, TCSANOW, &attributes);
        found_ = CurrentSettings();
    }
}

void ReceiverSimulator::ChatterWhileOpen(bool chatter)
{
    chatter_ = chatter;
    if (chatter)
        KeepEchoOff();
}

bool ReceiverSimulator::NextRun()
{
    ++runNumber_;
    opened_ = false;
    closed_ = false;
    found_ = master_ >= 0 ? CurrentSettings() : std::nullopt;
    start_ = std::chrono::steady_clock::now();
    bytes_.clear();
    settingsAtByte_.clear();
    settings_.clear();
    commands_.clear();
    bytesParsed_ = 0;
    unterminated_ = false;
    burstSent_ = 0;
    burstDone_ = false;
    floodCredit_ = 0;
    floodCounted_ = {};
    bytesSent_ = 0;
    hangUpArmed_ = hangUpWanted_;
    leaveAt_ = {};
    unreadWhenLeft_ = 0;
    leftAfterLastByte_ = {};
    hungUp_ = false;
    hangUpFailure_.clear();
    // After the receiver closed its side the device is gone; a new one takes its place.
    return master_ >= 0 || MakeTerminal();
}

microseconds ReceiverSimulator::SinceStart() const
{
    return duration_cast<microseconds>(std::chrono::steady_clock::now() - start_);
}

bool ReceiverSimulator::Step(std::chrono::milliseconds timeout)
{
    if (master_ < 0 || closed_)
        return false;
    if (hangUpArmed_ && bytes_.size() >= hangUpAfter_) {
        // The bytes it takes have come: it reads no more, only waits to go.
        if (LeavingDue()) {
            LeaveTheLine();
            if (master_ < 0)
                return false;
        } else {
            std::this_thread::sleep_until(std::min(leaveAt_, std::chrono::steady_clock::now() + timeout));
            return true;
        }
    }
    pollfd ready{master_, POLLIN, 0};
    poll(&ready, 1, static_cast<int>((flood_ ? std::min(timeout, FloodLookInterval) : timeout).count()));
    // The master reports a hang-up while no program has the other side open.
    // Bytes waiting beside a hang-up come from a program that opened the
    // line, wrote and closed it again between two looks.
    const bool hungUp = (ready.revents & POLLHUP) != 0;
    if (!opened_ && (!hungUp || (ready.revents & POLLIN) != 0)) {
        opened_ = true;
        // By the program, or by a port server in its place (ser2net).
        log_.push_back("line opened");
    } else if (!opened_) {
        found_ = CurrentSettings();
    }
    if (opened_) {
        ReadSettings();
        ReadBytes();
    }
    if (hangUpArmed_ && bytes_.size() >= hangUpAfter_ && LeavingDue()) {
        LeaveTheLine();
        if (master_ < 0)
            return false;
    }
    if (opened_ && hungUp) {
        closed_ = true;
        ReadCommands();
        log_.push_back("line closed");
        return false;
    }
    if (!opened_ && hungUp)
        std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(10)));
    if (opened_) {
        ReadCommands();
        Talk();
    }
    return true;
}

void ReceiverSimulator::FloodWhileOpen(std::size_t burst)
{
    flood_ = true;
    burst_ = burst;
    KeepEchoOff();
}

void ReceiverSimulator::HangUpAfter(std::size_t count, HangUp how, std::chrono::milliseconds delay)
{
    hangUpAfter_ = count;
    hangUpHow_ = how;
    hangUpDelay_ = delay;
    hangUpWanted_ = true;
    hangUpArmed_ = true;
    if (how == HangUp::UnplugDevice && !deviceName_.empty())
        preparedHangUp_ = std::make_unique<PreparedHangUp>(deviceName_);
}

bool ReceiverSimulator::LeavingDue()
{
    // The delay counts from the moment the last byte it takes has come.
    if (leaveAt_ == std::chrono::steady_clock::time_point{})
        leaveAt_ = std::chrono::steady_clock::now() + hangUpDelay_;
    return std::chrono::steady_clock::now() >= leaveAt_;
}

std::size_t ReceiverSimulator::Send(const std::uint8_t* bytes, std::size_t count)
{
    const ssize_t written = write(master_, bytes, count);
    if (written <= 0)
        return 0;
    bytesSent_ += static_cast<std::size_t>(written);
    return static_cast<std::size_t>(written);
}

void ReceiverSimulator::Talk()
{
    const auto now = std::chrono::steady_clock::now();
    // The device does not echo (ChatterWhileOpen), so the receiver talks in
    // every state of the line: before the program makes it raw, while the
    // program puts the settings back, and up to the close.
    if (chatter_ && now - lastChatter_ > ChatterInterval) {
        if (Send(&ChatterByte, 1) == 1)
            lastChatter_ = now;
    }
    // A flood goes at the rate the program set, so only once the line is raw.
    if (!LineIsRaw()) {
        floodCounted_ = {};
        return;
    }
    if (flood_)
        Flood();
}

void ReceiverSimulator::Flood()
{
    const auto now = std::chrono::steady_clock::now();
    const LineSettingsSeen& line = settings_.back();
    const unsigned bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    if (floodCounted_ == std::chrono::steady_clock::time_point{}) {
        floodCounted_ = now;
        log_.push_back("flooding at " + std::to_string(line.baud / bits) + " bytes a second");
    }
    // Characters back to back: as many as the line had time for since the last look.
    floodCredit_ += std::chrono::duration<double>(now - floodCounted_).count() * line.baud / bits;
    floodCounted_ = now;
    std::array<std::uint8_t, FloodChunk> bytes{};
    bytes.fill(FloodByte);
    while (floodCredit_ >= 1) {
        const auto count = std::min(bytes.size(), static_cast<std::size_t>(floodCredit_));
        const std::size_t sent = Send(bytes.data(), count);
        floodCredit_ -= static_cast<double>(sent);
        if (sent < count) {
            floodCredit_ = 0;  // the device holds all it can: the line cannot be busier
            break;
        }
    }
    if (!burstDone_ && !bytes_.empty()) {
        burstDone_ = true;
        if (burst_ > 0) {
            const std::vector<std::uint8_t> burst(burst_, BurstByte);
            burstSent_ = Send(burst.data(), burst.size());
            log_.push_back("burst of " + std::to_string(burstSent_) + " of " + std::to_string(burst_) +
                           " bytes sent at once");
        }
    }
}

void ReceiverSimulator::LeaveTheLine()
{
    hangUpArmed_ = false;
    leftAfterLastByte_ = duration_cast<microseconds>(std::chrono::steady_clock::now() - lastByte_);
    int unread = 0;
    if (ioctl(master_, FIONREAD, &unread) == 0 && unread > 0)
        unreadWhenLeft_ = static_cast<std::size_t>(unread);
    const std::string after = " after " + std::to_string(bytes_.size()) + " bytes" +
                              (unreadWhenLeft_ > 0 ? " (" + std::to_string(unreadWhenLeft_) + " more unread)" : "");
    if (hangUpHow_ == HangUp::CloseSide) {
        close(master_);
        master_ = -1;
        hungUp_ = true;
        log_.push_back("receiver closed its side of the line" + after);
        return;
    }
    const int error = preparedHangUp_ ? preparedHangUp_->Now() : HangUpDevice(deviceName_);
    if (error != 0) {
        hangUpFailure_ = std::strerror(error);
        log_.push_back("could not hang the device up: " + hangUpFailure_);
        return;
    }
    hungUp_ = true;
    log_.push_back("device hung up under the program" + after);
}

std::optional<LineSettingsSeen> ReceiverSimulator::CurrentSettings() const
{
    termios attributes{};
    // On the master side, tcgetattr reports the settings the program gave its side.
    if (tcgetattr(master_, &attributes) != 0)
        return std::nullopt;
    LineSettingsSeen seen{SinceStart(), BaudOf(cfgetospeed(&attributes)), 8, 'N', 1, false};
    switch (attributes.c_cflag & CSIZE) {
    case CS5: seen.dataBits = 5; break;
    case CS6: seen.dataBits = 6; break;
    case CS7: seen.dataBits = 7; break;
    default: seen.dataBits = 8; break;
    }
    if (attributes.c_cflag & PARENB)
        seen.parity = (attributes.c_cflag & PARODD) ? 'O' : 'E';
    seen.stopBits = (attributes.c_cflag & CSTOPB) ? 2 : 1;
    seen.raw = (attributes.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (attributes.c_oflag & OPOST) == 0;
    return seen;
}

void ReceiverSimulator::ReadSettings()
{
    const std::optional<LineSettingsSeen> seen = CurrentSettings();
    if (!seen)
        return;
    const auto same = [](const LineSettingsSeen& one, const LineSettingsSeen& other) {
        return one.baud == other.baud && one.dataBits == other.dataBits && one.parity == other.parity &&
               one.stopBits == other.stopBits && one.raw == other.raw;
    };
    if (!settings_.empty() && same(settings_.back(), *seen))
        return;
    // The settings the line had before the program changed them, back again
    // at its end: not a change of speed.
    const bool putBack = !settings_.empty() && found_ && same(*found_, *seen);
    settings_.push_back(*seen);
    log_.push_back((putBack ? "line settings put back: " : "line settings: ") + seen->Describe());
}

void ReceiverSimulator::ReadBytes()
{
    const std::size_t before = bytes_.size();
    std::array<std::uint8_t, 256> buffer{};
    for (;;) {
        // A receiver that leaves after so many bytes takes no more than those.
        const std::size_t room =
            hangUpArmed_ ? std::min(buffer.size(), hangUpAfter_ - std::min(hangUpAfter_, bytes_.size())) : buffer.size();
        if (room == 0)
            break;
        const ssize_t count = read(master_, buffer.data(), room);
        if (count <= 0)
            break;
        const auto now = std::chrono::steady_clock::now();
        lastByte_ = now;
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes_.empty())
                firstByte_ = now;
            const auto since = duration_cast<microseconds>(now - firstByte_);
            bytes_.push_back(ReceivedByte{since, buffer[static_cast<std::size_t>(i)]});
            char line[96];
            std::snprintf(line, sizeof line, "%+10.3f ms  %s", static_cast<double>(since.count()) / 1000.0,
                          Printable(buffer[static_cast<std::size_t>(i)]).c_str());
            log_.push_back(line);
        }
    }
    if (bytes_.size() == before)
        return;
    // The settings looked at before the read may be older than the bytes: a
    // program sets the line raw at its speed just before its first byte. A
    // second look finds those; and as a program puts the device's own
    // settings back only after its bytes, the last raw settings are the ones
    // the bytes went under.
    ReadSettings();
    std::size_t under = settings_.empty() ? 0 : settings_.size() - 1;
    for (std::size_t index = settings_.size(); index-- > 0;) {
        if (settings_[index].raw) {
            under = index;
            break;
        }
    }
    settingsAtByte_.resize(bytes_.size(), under);
}

void ReceiverSimulator::ReadCommands()
{
    const auto isLetter = [](std::uint8_t value) { return value >= 'A' && value <= 'Z'; };
    const auto isDigit = [](std::uint8_t value) { return value >= '0' && value <= '9'; };
    const bool quiet = std::chrono::steady_clock::now() - lastByte_ >= CommandGap;
    while (bytesParsed_ < bytes_.size()) {
        const std::size_t at = bytesParsed_;
        const std::size_t left = bytes_.size() - at;
        if (isLetter(bytes_[at].value) && (left == 1 || isDigit(bytes_[at + 1].value))) {
            // A command, or the start of one, waits for what follows it: a
            // carriage return, the next command, a pause after commands
            // without terminator, or the end of the line.
            if (left == 1 && !closed_)
                return;
            if (left == 2 && !closed_ && !(unterminated_ && quiet))
                return;
            if (left >= 2) {
                const bool carriageReturn = left >= 3 && bytes_[at + 2].value == ControlCharacter::CarriageReturn;
                if (left >= 3 && !carriageReturn)
                    unterminated_ = true;
                commands_.push_back(Command{std::string{static_cast<char>(bytes_[at].value),
                                                        static_cast<char>(bytes_[at + 1].value)},
                                            carriageReturn, bytes_[at].sinceFirst});
                log_.push_back("command " + commands_.back().text +
                               (carriageReturn ? " with carriage return" : " without carriage return"));
                bytesParsed_ += carriageReturn ? 3 : 2;
                continue;
            }
        }
        log_.push_back("not part of a command: " + Printable(bytes_[at].value));
        ++bytesParsed_;
    }
}

const LineSettingsSeen* ReceiverSimulator::SettingsAt(std::size_t index) const
{
    if (index >= settingsAtByte_.size() || settings_.empty())
        return nullptr;
    return &settings_[settingsAtByte_[index]];
}

ModelCheck ReceiverSimulator::CheckModel() const
{
    std::vector<const LineSettingsSeen*> under;
    for (std::size_t index = 0; index < bytes_.size(); ++index)
        under.push_back(SettingsAt(index));
    return CheckAgainstModels(bytes_, under);
}

std::vector<std::string> ReceiverSimulator::TakeLog()
{
    std::vector<std::string> taken;
    taken.swap(log_);
    return taken;
}

}  // namespace receiver_sim

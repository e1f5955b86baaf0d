#pragma once

// Checks, from outside the program, that a run that ended early gave back
// what it had taken: the serial device has the settings it was found with
// and no lock on it, a second run opens it and sends the commands, and the
// terminal has the modes it had before the run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/syscall.h>
#include <optional>
#include <string>
#include <vector>

#include "testing/e2e_fixture.h"
#include "testing/receiver_commands.h"
#include "testing/settings_record.h"

namespace e2e {

using platform::testing::Commands525;
using platform::testing::Model525Commands;
using platform::testing::SettingsRecord;

inline ::testing::AssertionResult SameModes(const termios& expected, const termios& actual)
{
    const bool same = expected.c_iflag == actual.c_iflag && expected.c_oflag == actual.c_oflag &&
                      expected.c_cflag == actual.c_cflag && expected.c_lflag == actual.c_lflag &&
                      cfgetispeed(&expected) == cfgetispeed(&actual) &&
                      cfgetospeed(&expected) == cfgetospeed(&actual) &&
                      std::equal(std::begin(expected.c_cc), std::end(expected.c_cc), std::begin(actual.c_cc));
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "iflag " << expected.c_iflag << "/" << actual.c_iflag
                                         << " oflag " << expected.c_oflag << "/" << actual.c_oflag << " cflag "
                                         << expected.c_cflag << "/" << actual.c_cflag << " lflag "
                                         << expected.c_lflag << "/" << actual.c_lflag << " (expected/actual)";
}

// The modes every new pseudo-terminal starts with, which the terminal of a
// session had before the program touched it.
inline termios FreshTerminalModes()
{
    termios modes{};
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
        std::array<char, 128> name{};
        if (ptsname_r(master, name.data(), name.size()) == 0) {
            const int slave = open(name.data(), O_RDWR | O_NOCTTY);
            if (slave >= 0) {
                tcgetattr(slave, &modes);
                close(slave);
            }
        }
    }
    if (master >= 0)
        close(master);
    return modes;
}

// Whether some program holds the lock that rttyoff takes on a serial device.
inline bool DeviceLocked(const std::string& device)
{
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return true;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}

// The number of the system call the process is blocked in, if it is in one.
inline std::optional<long> BlockedInSystemCall(pid_t process)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/syscall");
    std::string first;
    if (!(in >> first) || first.empty() || first.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(first);
}

// Whether the process waits to write to its standard output or error: an
// output nobody takes from (a full pipe, a terminal held by flow control)
// is waited on in a poll of its own (the clock's waits are ppolls), from
// which a break ends it.
inline bool WaitsToWrite(pid_t process)
{
    return BlockedInSystemCall(process) == SYS_poll;
}

// The first child of a process, once it has one.
inline std::optional<pid_t> ChildOf(pid_t parent)
{
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = 0;
    if (in >> child)
        return child;
    return std::nullopt;
}

// The state letter of a process ('S' sleeping, 'T' stopped ...), if it exists.
inline std::optional<char> ProcessState(pid_t process)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t nameEnd = stat.rfind(')');  // the name in parentheses may hold anything
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size())
        return std::nullopt;
    return stat[nameEnd + 2];
}

// The receiver's own side of its pseudo-terminal, found among this test's
// open descriptors: what the program set on the line can be read there, and
// once the receiver has stopped listening, what the line carries.
class ReceiverSide {
public:
    explicit ReceiverSide(const std::string& device)
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::atoi(entry.path().filename().c_str());
            std::array<char, 128> name{};
            if (ptsname_r(fd, name.data(), name.size()) == 0 && device == name.data()) {
                fd_ = fd;
                break;
            }
        }
        // Every open of the device node from here on, however short.
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_ >= 0 && inotify_add_watch(watch_, device.c_str(), IN_OPEN) < 0) {
            close(watch_);
            watch_ = -1;
        }
    }
    ~ReceiverSide()
    {
        if (watch_ >= 0)
            close(watch_);
    }
    ReceiverSide(const ReceiverSide&) = delete;
    ReceiverSide& operator=(const ReceiverSide&) = delete;
    bool Found() const { return fd_ >= 0; }
    termios Modes() const
    {
        termios modes{};
        tcgetattr(fd_, &modes);
        return modes;
    }
    // Whether anything opened the device since this side was found; a
    // device that cannot be watched counts as opened, so no check passes
    // by default.
    bool OpenedSince() const
    {
        if (watch_ < 0)
            return true;
        std::array<char, 4096> events{};
        return read(watch_, events.data(), events.size()) > 0;
    }
    // Appends what has arrived, without waiting; only while nobody else reads.
    void ReadInto(std::vector<std::uint8_t>& bytes) const
    {
        std::array<std::uint8_t, 256> buffer{};
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0)
                return;
            const ssize_t count = read(fd_, buffer.data(), buffer.size());
            if (count <= 0)
                return;
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
        }
    }

private:
    int fd_ = -1;
    int watch_ = -1;
};

class ExitStateTest : public ProgramTest {
protected:
    // The device has its settings back and no lock on it, and a second run
    // right after opens it and sends the commands of model 525.
    void ExpectDeviceGivenBack(Receiver& receiver, const ReceiverSide& side, const termios& deviceBefore)
    {
        receiver.Stop();
        EXPECT_TRUE(SameModes(deviceBefore, side.Modes())) << "the device's settings";
        EXPECT_FALSE(DeviceLocked(receiver.DeviceName()));

        directory.WriteFile("@MONITOR.DAT", "C");
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 525));
        std::vector<std::uint8_t> bytes;
        side.ReadInto(bytes);
        bytes.clear();  // whatever the first run left unread
        auto again = Start(receiver.DeviceName());
        again->WaitFor([&] {
            side.ReadInto(bytes);
            return !again->Running();
        });
        side.ReadInto(bytes);
        const auto status = again->WaitForExit();
        ASSERT_TRUE(status.has_value()) << again->ScreenText();
        EXPECT_EQ(status->code, 0) << again->StandardError();
        EXPECT_EQ(bytes, Commands525) << "the second run's commands";
        EXPECT_TRUE(SameModes(deviceBefore, side.Modes())) << "the device's settings after the second run";
    }
};

}  // namespace e2e

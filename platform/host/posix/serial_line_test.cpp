#include "platform/host/posix/serial_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/pc/uart_8250.h"
#include "testing/scratch_directory.h"
#include "tools/receiver_sim/device_fill.h"
#include "tools/receiver_sim/device_hang_up.h"

namespace platform::pc {
namespace {

// A pseudo-terminal pair: the program side is the slave, the test holds the master.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        grantpt(master_);
        unlockpt(master_);
        slaveName_ = ptsname(master_);
        // Keep one slave descriptor open so the line does not hang up between opens.
        holder_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal()
    {
        if (holder_ >= 0)
            close(holder_);
        if (master_ >= 0)
            close(master_);
    }
    int Master() const { return master_; }
    const std::string& SlaveName() const { return slaveName_; }
    termios SlaveAttributes() const
    {
        termios attributes{};
        tcgetattr(holder_, &attributes);
        return attributes;
    }
    void CloseMaster()
    {
        close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int holder_ = -1;
    std::string slaveName_;
};

// Reads until `length` bytes have come, or a generous time has passed.
std::string ReadBytes(int fd, std::size_t length)
{
    std::string text;
    char buffer[4096];
    for (int attempt = 0; attempt < 400 && text.size() < length; ++attempt) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else
            usleep(5000);
    }
    return text;
}

TEST(HostSerialLineTest, AttachGoesRawAndDetachPutsTheSettingsBack)
{
    PseudoTerminal pty;
    const termios before = pty.SlaveAttributes();
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    posix::HostSerialLine line(pty.SlaveName());
    ASSERT_TRUE(line.Exists());
    ASSERT_TRUE(line.Attach()) << line.FailureReason();
    const termios raw = pty.SlaveAttributes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_NE(raw.c_cflag & CREAD, 0u);
    EXPECT_EQ(raw.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), 0u);

    LineSettings settings;
    settings.divisor = 24;
    settings.dataBits = 8;
    line.Configure(settings);
    termios configured = pty.SlaveAttributes();
    EXPECT_EQ(cfgetospeed(&configured), B4800);
    EXPECT_EQ(configured.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(configured.c_cflag & (PARENB | CSTOPB), 0u);

    // A pseudo-terminal always keeps 8 bits without parity, so only the speed
    // and the stop bits can be seen changing here.
    settings.divisor = 96;
    settings.stopBits = 2;
    line.Configure(settings);
    configured = pty.SlaveAttributes();
    EXPECT_EQ(cfgetospeed(&configured), B1200);
    EXPECT_NE(configured.c_cflag & CSTOPB, 0u);

    line.Detach();
    const termios after = pty.SlaveAttributes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST(HostSerialLineTest, BytesGoBothWaysAndAPtyReadsClearToSend)
{
    PseudoTerminal pty;
    posix::HostSerialLine line(pty.SlaveName());
    ASSERT_TRUE(line.Attach());
    const ModemStatusLines status = line.ModemStatus(0);
    EXPECT_TRUE(status.clearToSend);

    EXPECT_TRUE(line.Transmit('H', 0));
    EXPECT_TRUE(line.Transmit('1', 0));
    EXPECT_EQ(ReadBytes(pty.Master(), 2), "H1");
    // Nothing queued and no hang-up: what was written has left.
    EXPECT_EQ(line.Output(10'000), OutputState::Drained);

    ASSERT_EQ(write(pty.Master(), "ok", 2), 2);
    std::string received;
    for (int attempt = 0; attempt < 400 && received.size() < 2; ++attempt) {
        if (const auto byte = line.Receive(attempt * 1000))
            received.push_back(static_cast<char>(*byte));
        else
            usleep(5000);
    }
    EXPECT_EQ(received, "ok");
}

TEST(HostSerialLineTest, ADeviceWithAFullQueueRefusesTheByteAndKeepsNothing)
{
    PseudoTerminal pty;
    // Nobody reads the far side.
    const std::size_t filled = receiver_sim::FillUntilFull(pty.SlaveName(), pty.Master());
    ASSERT_GT(filled, 0u);

    posix::HostSerialLine line(pty.SlaveName());
    ASSERT_TRUE(line.Attach());
    EXPECT_FALSE(line.Transmit('A', 0));
    EXPECT_EQ(line.FailureReason(), "the device is not taking bytes");

    // Read out, the device takes the next byte; the refused one was not kept
    // to be written behind the UART's back.
    const std::string drained = ReadBytes(pty.Master(), filled);
    EXPECT_EQ(drained.size(), filled);
    EXPECT_EQ(drained.find_first_not_of(receiver_sim::FillByte), std::string::npos);
    EXPECT_TRUE(line.Transmit('B', 1'000));
    EXPECT_EQ(line.FailureReason(), "");
    EXPECT_EQ(ReadBytes(pty.Master(), 2), "B");
}

TEST(HostSerialLineTest, AByteWrittenBeforeTheFarEndWentCountsAsLost)
{
    PseudoTerminal pty;
    posix::HostSerialLine line(pty.SlaveName());
    ASSERT_TRUE(line.Attach());
    ASSERT_TRUE(line.Transmit('H', 0));
    EXPECT_EQ(ReadBytes(pty.Master(), 1), "H");
    // The far end gone within the character time: whether the byte got out
    // cannot be told, so it did not.
    pty.CloseMaster();
    EXPECT_EQ(line.Output(2'084), OutputState::Lost);
    EXPECT_EQ(line.FailureReason(), "the device hung up");
}

// The terminal the program runs in, named as a serial device: refused
// before any setting is touched, however it is named.
struct OwnTerminalCase {
    const char* name;
    bool controlling;    // the terminal is the session's controlling terminal
    int stream;          // the standard stream on it, or -1
    const char* path;    // how COM1 names it; null: by its own name
};

void PrintTo(const OwnTerminalCase& c, std::ostream* out)
{
    *out << c.name;
}

class OwnTerminalTest : public ::testing::TestWithParam<OwnTerminalCase> {};

// Exit codes of the child that tries it.
enum OwnTerminalOutcome : int {
    Refused = 0,
    SetUpFailed = 10,
    Attached = 20,
    OtherReason = 21,
    ModesChanged = 30,
    OtherTerminalRefused = 40,
};

TEST_P(OwnTerminalTest, IsRefusedAsASerialLine)
{
    const OwnTerminalCase& c = GetParam();
    const int outcome = platform::testing::RunInChild([&c] {
        // A session of its own, so the terminal can be made controlling or
        // not; the hang-up when the test's pseudo-terminal closes is no end.
        if (setsid() < 0 || signal(SIGHUP, SIG_IGN) == SIG_ERR)
            return int{SetUpFailed};
        PseudoTerminal pty;
        const int terminal = open(pty.SlaveName().c_str(), O_RDWR | (c.controlling ? 0 : O_NOCTTY));
        if (terminal < 0 || (c.controlling && ioctl(terminal, TIOCSCTTY, 0) < 0))
            return int{SetUpFailed};
        const int null = open("/dev/null", O_RDWR);
        for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(stream == c.stream ? terminal : null, stream);
        const termios before = pty.SlaveAttributes();

        posix::HostSerialLine line(c.path != nullptr ? std::string(c.path) : pty.SlaveName());
        if (line.Attach())
            return int{Attached};
        if (line.FailureReason() != "is the terminal this program runs in")
            return int{OtherReason};
        const termios after = pty.SlaveAttributes();
        if (std::memcmp(&before, &after, sizeof before) != 0)
            return int{ModesChanged};
        // Any other terminal is still a line.
        PseudoTerminal other;
        posix::HostSerialLine otherLine(other.SlaveName());
        return int{otherLine.Attach() ? Refused : OtherTerminalRefused};
    });
    EXPECT_EQ(outcome, Refused);
}

INSTANTIATE_TEST_SUITE_P(
    Namings, OwnTerminalTest,
    ::testing::Values(OwnTerminalCase{"DevTtyForTheControllingTerminal", true, -1, "/dev/tty"},
                      OwnTerminalCase{"TheControllingTerminalByItsName", true, -1, nullptr},
                      OwnTerminalCase{"StandardInputByItsName", false, STDIN_FILENO, nullptr},
                      OwnTerminalCase{"DevStdin", false, STDIN_FILENO, "/dev/stdin"},
                      OwnTerminalCase{"ProcSelfFdOfStandardOutput", false, STDOUT_FILENO, "/proc/self/fd/1"},
                      OwnTerminalCase{"StandardErrorByItsName", false, STDERR_FILENO, nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(HostSerialLineTest, ASecondProgramFindsTheDeviceLocked)
{
    PseudoTerminal pty;
    posix::HostSerialLine first(pty.SlaveName());
    ASSERT_TRUE(first.Attach());
    posix::HostSerialLine second(pty.SlaveName());
    EXPECT_FALSE(second.Attach());
    EXPECT_EQ(second.FailureReason(), "in use by another program");
    first.Detach();
    EXPECT_TRUE(second.Attach());
}

TEST(HostSerialLineTest, DevicesThatCannotServeAsALineSayWhy)
{
    char directory[] = "/tmp/rttyoff-line-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string file = std::string(directory) + "/plain-file";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0644));

    struct Case {
        std::string path;
        bool exists;
        const char* reason;
    };
    for (const Case& c : {Case{file, true, "not a serial device"},
                          Case{directory, true, "not a serial device"},
                          Case{"/dev/null", true, "not a serial device"},  // a device, but not a terminal
                          Case{std::string(directory) + "/ttyS9", false, "no such device"},
                          Case{file + "/ttyS0", false, "no such device"}}) {
        SCOPED_TRACE(c.path);
        posix::HostSerialLine line(c.path);
        EXPECT_EQ(line.Exists(), c.exists);
        EXPECT_FALSE(line.Attach());
        EXPECT_EQ(line.FailureReason(), c.reason);
    }

    unlink(file.c_str());
    rmdir(directory);
}

TEST(HostSerialLineTest, AFarEndThatHangsUpStopsBeingWaitedOn)
{
    PseudoTerminal pty;
    posix::HostSerialLine line(pty.SlaveName());
    ASSERT_TRUE(line.Attach());
    EXPECT_GE(line.ReadableDescriptor(), 0);
    pty.CloseMaster();
    for (int attempt = 0; attempt < 10; ++attempt)
        line.Receive(attempt * 1000);
    EXPECT_EQ(line.ReadableDescriptor(), -1);
}

// The ways a device goes away under the program, and the first thing the
// UART asks of it afterwards: whichever call meets the hang-up first, the
// line is dead from then on.
enum class Gone { FarSideClosed, Unplugged };
enum class FirstTouch { ModemStatus, Transmit, Receive };

struct GoneCase {
    const char* name;
    Gone gone;
    FirstTouch touch;
};

void PrintTo(const GoneCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeviceGoneTest : public ::testing::TestWithParam<GoneCase> {
protected:
    // Takes the device away; false (and the test skipped) where the machine cannot.
    bool TakeAway(PseudoTerminal& pty, Gone gone)
    {
        if (gone == Gone::FarSideClosed) {
            pty.CloseMaster();
            return true;
        }
        const int error = receiver_sim::HangUpDevice(pty.SlaveName());
        if (error == EPERM)
            return false;
        EXPECT_EQ(error, 0) << std::strerror(error);
        return error == 0;
    }
};

TEST_P(DeviceGoneTest, EveryModemStatusLineDropsAndNothingIsWaitedOn)
{
    const GoneCase& c = GetParam();
    PseudoTerminal pty;
    posix::HostSerialLine line(pty.SlaveName());
    ASSERT_TRUE(line.Attach());
    EXPECT_EQ(line.ModemStatus(0), (ModemStatusLines{true, true, false, true}));
    if (!TakeAway(pty, c.gone))
        GTEST_SKIP() << "hanging a device up needs CAP_SYS_TTY_CONFIG";

    // Past the time a modem-status reading stays good.
    constexpr Microseconds Later = 1'000'000;
    switch (c.touch) {
    case FirstTouch::ModemStatus:
        break;
    case FirstTouch::Transmit:
        EXPECT_FALSE(line.Transmit('H', Later));
        break;
    case FirstTouch::Receive:
        EXPECT_FALSE(line.Receive(Later).has_value());
        break;
    }
    EXPECT_EQ(line.ModemStatus(Later + 1), ModemStatusLines{});
    EXPECT_EQ(line.FailureReason(), "the device hung up");
    EXPECT_EQ(line.ReadableDescriptor(), -1);
    // Nothing more reaches the dead device, and nothing is kept for it.
    EXPECT_FALSE(line.Transmit('1', Later + 2));
    EXPECT_EQ(line.Output(Later + 2), OutputState::Lost);
    EXPECT_FALSE(line.Receive(Later + 3).has_value());
    EXPECT_EQ(line.ModemStatus(Later + 2'000'000), ModemStatusLines{});
    line.Detach();

    if (c.gone == Gone::Unplugged) {
        // Plugged in again, the device opens, and the lock went with the old descriptor.
        posix::HostSerialLine next(pty.SlaveName());
        EXPECT_TRUE(next.Attach()) << next.FailureReason();
        EXPECT_EQ(next.ModemStatus(0).clearToSend, true);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DeviceGoneTest,
    ::testing::Values(GoneCase{"FarSideClosedThenModemStatus", Gone::FarSideClosed, FirstTouch::ModemStatus},
                      GoneCase{"FarSideClosedThenTransmit", Gone::FarSideClosed, FirstTouch::Transmit},
                      GoneCase{"FarSideClosedThenReceive", Gone::FarSideClosed, FirstTouch::Receive},
                      GoneCase{"UnpluggedThenModemStatus", Gone::Unplugged, FirstTouch::ModemStatus},
                      GoneCase{"UnpluggedThenTransmit", Gone::Unplugged, FirstTouch::Transmit},
                      GoneCase{"UnpluggedThenReceive", Gone::Unplugged, FirstTouch::Receive}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(HostSerialLineUartTest, ADeviceThatHangsUpReadsAsAPulledCableInTheModemStatusRegister)
{
    PseudoTerminal pty;
    posix::HostSerialLine line(pty.SlaveName());
    Uart8250 uart(&line);
    constexpr std::uint8_t Inputs = ModemStatusBit::ClearToSend | ModemStatusBit::DataSetReady |
                                    ModemStatusBit::DataCarrierDetect;
    uart.Read(UartRegister::ModemStatus, 0);  // the first touch opens the device
    ASSERT_TRUE(uart.Present());
    EXPECT_EQ(uart.Read(UartRegister::ModemStatus, 1'000) & ~ModemStatusBit::DeltaMask, Inputs);

    pty.CloseMaster();
    // CTS, DSR and DCD off, each with its change bit, as when the cable comes out.
    EXPECT_EQ(uart.Read(UartRegister::ModemStatus, 2'000),
              ModemStatusBit::DeltaClearToSend | ModemStatusBit::DeltaDataSetReady |
                  ModemStatusBit::DeltaDataCarrierDetect);
    EXPECT_EQ(uart.Read(UartRegister::ModemStatus, 3'000), 0);
    uart.Detach();
}

}  // namespace
}  // namespace platform::pc

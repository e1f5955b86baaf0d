// The real program against serial devices that misbehave: a device that goes
// away in the middle of a run or with the last byte on its way, a device that
// takes no byte, a receiver that floods the line, and devices that cannot be
// had at all, the program's own terminal among them.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/e2e_fixture.h"
#include "testing/receiver_commands.h"
#include "testing/settings_record.h"
#include "tools/receiver_sim/device_fill.h"

namespace e2e {
namespace {

constexpr const char* Monitor = "C";


using Model = platform::testing::ReceiverCommands;
const Model& Model525 = platform::testing::Model525Commands;
const Model& Model535 = platform::testing::Model535Commands;
using platform::testing::SettingsRecord;

class SerialFaultTest : public ProgramTest {
protected:
    // A configured station: nothing is asked, the run goes straight to the port.
    void Configure(std::int16_t model) const
    {
        directory.WriteFile("@MONITOR.DAT", Monitor);
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, model));
    }

    // Nothing but the station's two files, and what the test made itself.
    void ExpectFilesUnchanged(std::int16_t model, std::vector<std::string> others = {}) const
    {
        others.insert(others.begin(), {"@MONITOR.DAT", "CONFIG.DAT"});
        EXPECT_EQ(directory.Entries(), others);
        EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), Monitor);
        EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), SettingsRecord(1, model));
    }

    static void ExpectTerminalRestored(const term_harness::TerminalSession& session)
    {
        const termios modes = session.Modes();
        EXPECT_NE(modes.c_lflag & ICANON, 0u);
        EXPECT_NE(modes.c_lflag & ECHO, 0u);
        EXPECT_NE(modes.c_lflag & ISIG, 0u);
        EXPECT_NE(modes.c_oflag & OPOST, 0u);
        EXPECT_TRUE(session.CursorVisible());
        EXPECT_FALSE(session.AlternateScreen());
    }

    static void ExpectExitCode(term_harness::TerminalSession& session, int code)
    {
        const auto status = session.WaitForExit();
        ASSERT_TRUE(status.has_value()) << "the program did not end\n" << session.ScreenText();
        EXPECT_EQ(status->code, code) << session.ScreenText();
    }
};

// --- The device goes away in the middle of a run ---------------------------

// Bytes that were on the line when the receiver closed its side: they went
// out, though it dropped them unread. After an unplug it reads them still.
std::size_t DroppedUnread(Receiver& receiver, receiver_sim::HangUp how)
{
    return how == receiver_sim::HangUp::CloseSide ? receiver.Simulator().UnreadWhenLeft() : 0;
}

struct GoneCase {
    const char* name;
    receiver_sim::HangUp how;
    std::size_t after;  // bytes the receiver takes before it goes
    std::chrono::milliseconds delay{0};  // it goes this long after the last of them
};

void PrintTo(const GoneCase& c, std::ostream* out)
{
    *out << c.name;
}

// Long after the last byte before the pause has gone out, long before the pause ends.
constexpr std::chrono::milliseconds IntoThePause{250};

class DeviceGoneTest : public SerialFaultTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(DeviceGoneTest, TheBytesLeftTimeOutAndTheRunSaysTheCommandsWereNotTaken)
{
    const GoneCase& c = GetParam();
    const Model& model = Model535;
    Configure(model.model);
    Receiver receiver(
        [&](receiver_sim::ReceiverSimulator& simulator) { simulator.HangUpAfter(c.after, c.how, c.delay); });
    const std::string device = receiver.DeviceName();
    auto session = Start(device);
    ExpectExitCode(*session, 1);
    ASSERT_TRUE(receiver.WaitForClose());
    if (!receiver.Simulator().HangUpFailure().empty())
        GTEST_SKIP() << "the device could not be hung up: " << receiver.Simulator().HangUpFailure();
    ASSERT_TRUE(receiver.Simulator().HungUp());

    // What reached the receiver is the start of the commands; the bytes the
    // program still had to send each wrote a time-out, and the screen was
    // not cleared over them.
    const std::vector<std::uint8_t> received = receiver.Bytes();
    const std::size_t arrived = received.size() + DroppedUnread(receiver, c.how);
    ASSERT_GE(received.size(), c.after);
    ASSERT_LE(received.size(), model.bytes.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), model.bytes.begin()));
    int timeouts = 0;
    while (timeouts < 25 && session->RowText(timeouts + 1) == Timeout)
        ++timeouts;
    ExpectRow(*session, timeouts + 1, NotTaken);
    for (int row = timeouts + 2; row <= 25; ++row)
        ExpectRow(*session, row, "");
    // Every byte that did not arrive has its time-out. A byte on its way
    // when the line went may have arrived and still count as lost (whether
    // it got out cannot be told), never the other way round.
    EXPECT_GE(arrived + static_cast<std::size_t>(timeouts), model.bytes.size());
    EXPECT_LE(arrived + static_cast<std::size_t>(timeouts), model.bytes.size() + 1);
    if (c.after > model.LastBeforePause()) {
        // Gone well into the pause: exactly the last command is lost, byte by
        // byte. Under a launcher (valgrind) the program may first look at the
        // byte before the pause only after the line went, drawing the screen
        // as it starts the pause; unseen to leave, that byte counts as lost too.
        EXPECT_EQ(received.size(), model.beforePause);
        const int lastCommand = static_cast<int>(model.AfterPause().size());
        if (term_harness::UnderLauncher()) {
            EXPECT_GE(timeouts, lastCommand);
            EXPECT_LE(timeouts, lastCommand + 1);
        } else {
            EXPECT_EQ(timeouts, lastCommand);
        }
    } else {
        // Gone during the first commands: whatever was in flight, the pause
        // gave the program time to see it before the last command.
        EXPECT_GE(timeouts, static_cast<int>(model.AfterPause().size()));
    }
    EXPECT_EQ(session->StandardError(), "rttyoff: COM1: " + device + ": the device hung up\n");
    ExpectTerminalRestored(*session);
    ExpectFilesUnchanged(model.model);

    if (c.how == receiver_sim::HangUp::UnplugDevice) {
        // Plugged in again, the device opens and takes the lock: the program let go of it.
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DeviceGoneTest,
    ::testing::Values(GoneCase{"FarSideClosedAfterTheFirstByte", receiver_sim::HangUp::CloseSide, 1},
                      GoneCase{"FarSideClosedDuringThePause", receiver_sim::HangUp::CloseSide, 6, IntoThePause},
                      GoneCase{"UnpluggedAfterTheFirstByte", receiver_sim::HangUp::UnplugDevice, 1},
                      GoneCase{"UnpluggedDuringThePause", receiver_sim::HangUp::UnplugDevice, 6, IntoThePause}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- The line goes with the last byte on its way ----------------------------

struct LastByteCase {
    const char* name;
    const Model* model;
    receiver_sim::HangUp how;
};

void PrintTo(const LastByteCase& c, std::ostream* out)
{
    *out << c.name;
}

class LastByteLostTest : public SerialFaultTest, public ::testing::WithParamInterface<LastByteCase> {};

TEST_P(LastByteLostTest, TheLastByteLostInFlightIsReportedAsNotTaken)
{
    // The receiver takes all but the last byte and goes at once: the last
    // byte never arrives, though the program may already have handed it over.
    const LastByteCase& c = GetParam();
    const Model& model = *c.model;
    const std::size_t allButLast = model.bytes.size() - 1;
    Configure(model.model);
    Receiver receiver([&](receiver_sim::ReceiverSimulator& simulator) { simulator.HangUpAfter(allButLast, c.how); });
    const std::string device = receiver.DeviceName();
    auto session = Start(device);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << session->ScreenText();
    ASSERT_TRUE(receiver.WaitForClose());
    if (!receiver.Simulator().HangUpFailure().empty())
        GTEST_SKIP() << "the device could not be hung up: " << receiver.Simulator().HangUpFailure();
    ASSERT_TRUE(receiver.Simulator().HungUp());
    const std::vector<std::uint8_t> received = receiver.Bytes();
    const std::vector<std::uint8_t> allButTheLast(model.bytes.begin(), model.bytes.end() - 1);
    ExpectTerminalRestored(*session);
    ExpectFilesUnchanged(model.model);
    // The program hands the last byte over one character time after the
    // byte before it reached the line, and it has gone out once another
    // character time has passed with no hang-up.
    const auto characterTime = std::chrono::microseconds(10'000'000 / model.baud);
    const bool receiverLate = receiver.Simulator().LeftAfterLastByte() > characterTime;
    if (received.size() + DroppedUnread(receiver, c.how) == model.bytes.size() || receiverLate) {
        // The receiver went more than a character time late (a loaded
        // machine holds a pseudo-terminal's bytes back by milliseconds, and
        // the receiver itself): the last byte was already on the line and
        // may have gone out before the line went, whether or not it was
        // read. Either ending is then true, each with its own screen.
        EXPECT_EQ(status->code == 0, session->RowText(5) == Disabled) << session->ScreenText();
        EXPECT_EQ(status->code == 1, session->ScreenText().find(NotTaken) != std::string::npos)
            << session->ScreenText();
        std::printf("last byte lost: %s, the receiver went late (exit %d)\n", c.name, status->code);
        return;
    }
    EXPECT_EQ(session->StandardError(), "rttyoff: COM1: " + device + ": the device hung up\n");

    ASSERT_EQ(received, allButTheLast);
    EXPECT_EQ(status->code, 1) << session->ScreenText();
    // The last byte's time-out, and one more when the hang-up also caught the
    // byte before it on its way; the screen is not cleared over them.
    int timeouts = 0;
    while (timeouts < 25 && session->RowText(timeouts + 1) == Timeout)
        ++timeouts;
    EXPECT_GE(timeouts, 1);
    EXPECT_LE(timeouts, 2);
    ExpectRow(*session, timeouts + 1, NotTaken);
    for (int row = timeouts + 2; row <= 25; ++row)
        ExpectRow(*session, row, "");
    std::printf("last byte lost: %s, %d time-outs\n", c.name, timeouts);
}

INSTANTIATE_TEST_SUITE_P(
    ModelsAndWays, LastByteLostTest,
    ::testing::Values(LastByteCase{"Model525FarSideClosed", &Model525, receiver_sim::HangUp::CloseSide},
                      LastByteCase{"Model525Unplugged", &Model525, receiver_sim::HangUp::UnplugDevice},
                      LastByteCase{"Model535FarSideClosed", &Model535, receiver_sim::HangUp::CloseSide},
                      LastByteCase{"Model535Unplugged", &Model535, receiver_sim::HangUp::UnplugDevice}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- A device that takes no byte -------------------------------------------

class FullDeviceTest : public SerialFaultTest, public ::testing::WithParamInterface<Model> {};

TEST_P(FullDeviceTest, NoByteIsClaimedSentAndNoneIsWrittenLater)
{
    // A line whose far end has stopped reading: its queue is full before the run.
    const Model& model = GetParam();
    Configure(model.model);
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    const std::size_t filled = receiver_sim::FillUntilFull(device, master);
    ASSERT_GT(filled, 0u);

    auto session = Start(device);
    ExpectExitCode(*session, 1);
    // Every byte timed out: all but the first waited in vain for the one
    // before to leave, and the first for itself at the end.
    for (int row = 1; row <= static_cast<int>(model.bytes.size()); ++row)
        ExpectRow(*session, row, Timeout);
    ExpectRow(*session, static_cast<int>(model.bytes.size()) + 1, NotTaken);
    for (int row = static_cast<int>(model.bytes.size()) + 2; row <= 25; ++row)
        ExpectRow(*session, row, "");
    EXPECT_EQ(session->StandardError(), "rttyoff: COM1: " + device + ": the device is not taking bytes\n");
    ExpectTerminalRestored(*session);
    ExpectFilesUnchanged(model.model);

    // The line holds what filled it and nothing of the commands.
    std::string line;
    std::array<char, 4096> buffer{};
    for (ssize_t count = 0; (count = read(master, buffer.data(), buffer.size())) > 0;)
        line.append(buffer.data(), static_cast<std::size_t>(count));
    EXPECT_EQ(line.size(), filled);
    EXPECT_EQ(line.find_first_not_of(receiver_sim::FillByte), std::string::npos);
    close(master);
}

INSTANTIATE_TEST_SUITE_P(Models, FullDeviceTest, ::testing::Values(Model525, Model535),
                         [](const auto& testInfo) { return "Model" + std::to_string(testInfo.param.model); });

// --- A receiver that floods the line ---------------------------------------

// More than the driver's 4096-byte ring, sent in one write when the first
// command byte comes.
constexpr std::size_t Burst = 6000;

class FloodTest : public SerialFaultTest, public ::testing::WithParamInterface<Model> {};

TEST_P(FloodTest, TheCommandsGoOutUnchangedAndOnTimeAndNothingElseIsDisturbed)
{
    const Model& model = GetParam();
    Configure(model.model);
    Receiver receiver([](receiver_sim::ReceiverSimulator& simulator) { simulator.FloodWhileOpen(Burst); });
    auto session = Start(receiver.DeviceName());
    ExpectExitCode(*session, 0);

    ExpectCommandsOnTheLine(receiver, model);
    EXPECT_EQ(receiver.Simulator().BurstSent(), Burst);
    EXPECT_GT(receiver.Simulator().BytesSent(), Burst);  // the flood ran besides
    // The closing screen exactly as on a quiet line.
    for (int row = 1; row <= 25; ++row)
        ExpectRow(*session, row, row == 5 ? Disabled : "");
    EXPECT_EQ(session->StandardError(), "");
    ExpectTerminalRestored(*session);
    ExpectFilesUnchanged(model.model);
    std::printf("flood: model %d, %zu bytes sent by the receiver (burst of %zu)\n", model.model,
                receiver.Simulator().BytesSent(), receiver.Simulator().BurstSent());
}

INSTANTIATE_TEST_SUITE_P(Models, FloodTest, ::testing::Values(Model525, Model535),
                         [](const auto& testInfo) { return "Model" + std::to_string(testInfo.param.model); });

// --- A device that cannot be had -------------------------------------------

// The device a case wires as COM1, prepared in the scratch directory or on
// the receiver's pseudo-terminal; `held` keeps a descriptor the case holds.
struct Unavailable {
    const char* name;
    std::function<std::string(const platform::testing::ScratchDirectory&, const Receiver&, int& held)> prepare;
    const char* reason;
    bool asNobody;  // root opens everything; a denial needs another user
    std::vector<std::string> made = {};  // in the scratch directory
};

void PrintTo(const Unavailable& c, std::ostream* out)
{
    *out << c.name;
}

class UnavailableDeviceTest : public SerialFaultTest, public ::testing::WithParamInterface<Unavailable> {};

TEST_P(UnavailableDeviceTest, ShowsComPortFailureAndSaysWhyOnStandardError)
{
    const Unavailable& c = GetParam();
    if (c.asNobody && geteuid() != 0)
        GTEST_SKIP() << "a denied device is tried as nobody, which needs root to switch to";
    if (c.asNobody && !NobodyCanRunTheProgram())
        GTEST_SKIP() << "nobody cannot run " << RTTYOFF_BINARY;
    Configure(Model535.model);
    Receiver receiver;
    int held = -1;
    const std::string device = c.prepare(directory, receiver, held);

    term_harness::LaunchOptions options = Options(device);
    if (c.asNobody) {
        // The station's own files stay the user's to read and write.
        for (const char* name : {"", "@MONITOR.DAT", "CONFIG.DAT"})
            ASSERT_EQ(chown((directory.Path() / name).c_str(), Nobody, Nobody), 0);
        const std::vector<std::string> wrapper = AsNobody();
        options.program = wrapper.front();
        options.arguments.assign(wrapper.begin() + 1, wrapper.end());
        options.arguments.push_back(RTTYOFF_BINARY);
    }
    term_harness::TerminalSession session(options);
    ExpectExitCode(session, 1);
    if (held >= 0)
        close(held);

    ExpectRow(session, 1, PortFailure);
    for (int row = 2; row <= 25; ++row)
        ExpectRow(session, row, "");
    EXPECT_EQ(session.StandardError(), "rttyoff: COM1: " + device + ": " + c.reason + "\n");
    ExpectTerminalRestored(session);
    ExpectFilesUnchanged(Model535.model, c.made);
    receiver.Stop();
    EXPECT_TRUE(receiver.Bytes().empty());
}

const char* const Denied = "permission denied (is the user in the dialout group?)";

INSTANTIATE_TEST_SUITE_P(
    Devices, UnavailableDeviceTest,
    ::testing::Values(
        Unavailable{"Missing", [](const auto& directory, const auto&, int&) {
                        return (directory.Path() / "ttyUSB0").string();
                    }, "no such device", false},
        Unavailable{"RegularFile", [](const auto& directory, const auto&, int&) {
                        directory.WriteFile("ttyS0", "");
                        return (directory.Path() / "ttyS0").string();
                    }, "not a serial device", false, {"ttyS0"}},
        Unavailable{"Directory", [](const auto& directory, const auto&, int&) {
                        directory.MakeDirectory("ttyS0");
                        return (directory.Path() / "ttyS0").string();
                    }, "not a serial device", false, {"ttyS0"}},
        Unavailable{"DeviceThatIsNoTerminal", [](const auto&, const auto&, int&) {
                        return std::string("/dev/null");
                    }, "not a serial device", false},
        Unavailable{"LockedByAnotherProgram", [](const auto&, const auto& receiver, int& held) {
                        held = open(receiver.DeviceName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                        EXPECT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
                        return receiver.DeviceName();
                    }, "in use by another program", false},
        Unavailable{"OwnedByAnotherUser", [](const auto&, const auto& receiver, int&) {
                        return receiver.DeviceName();  // a pseudo-terminal is its maker's alone
                    }, Denied, true},
        Unavailable{"ModeZero", [](const auto&, const auto& receiver, int&) {
                        EXPECT_EQ(chown(receiver.DeviceName().c_str(), Nobody, Nobody), 0);
                        EXPECT_EQ(chmod(receiver.DeviceName().c_str(), 0), 0);
                        return receiver.DeviceName();
                    }, Denied, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- The program's own terminal named as COM1 ------------------------------

struct OwnTerminalCase {
    const char* name;
    const char* device;  // null: the session's pseudo-terminal by its name
};

void PrintTo(const OwnTerminalCase& c, std::ostream* out)
{
    *out << c.name;
}

class OwnTerminalTest : public SerialFaultTest, public ::testing::WithParamInterface<OwnTerminalCase> {
protected:
    // The program with COM1 wired to the case's device: a name given, or
    // the session's own pseudo-terminal by the name it gets.
    term_harness::LaunchOptions Launch(std::vector<std::string> arguments = {}) const
    {
        const OwnTerminalCase& c = GetParam();
        term_harness::LaunchOptions options = Options(c.device != nullptr ? c.device : "");
        options.arguments = std::move(arguments);
        if (c.device == nullptr) {
            std::erase_if(options.environment,
                          [](const std::string& entry) { return entry.starts_with("RTTYOFF_COM1="); });
            options.terminalDeviceVariable = "RTTYOFF_COM1";
        }
        return options;
    }
};

TEST_P(OwnTerminalTest, IsRefusedWithComPortFailureAndTheTerminalIsLeftAlone)
{
    const OwnTerminalCase& c = GetParam();
    Configure(Model535.model);
    term_harness::TerminalSession session(Launch());
    // The receiver was not switched.
    ExpectExitCode(session, 1);

    ExpectRow(session, 1, PortFailure);
    for (int row = 2; row <= 25; ++row)
        ExpectRow(session, row, "");
    // Nothing of the commands reached the terminal.
    EXPECT_EQ(session.RawOutput().find("X0"), std::string::npos);
    const std::string named = c.device != nullptr ? c.device : session.DeviceName();
    EXPECT_EQ(session.StandardError(), "rttyoff: COM1: " + named + ": is the terminal this program runs in\n");
    ExpectTerminalRestored(session);
    ExpectFilesUnchanged(Model535.model);
}

// --help, which opens nothing, says of it what a run says.
TEST_P(OwnTerminalTest, TheUsageGivesTheReasonARunGives)
{
    const OwnTerminalCase& c = GetParam();
    term_harness::TerminalSession session(Launch({"--help"}));
    ExpectExitCode(session, 0);
    const std::string named = c.device != nullptr ? c.device : session.DeviceName();
    const std::string wiring = "COM1  " + named + " (RTTYOFF_COM1): is the terminal this program runs in";
    EXPECT_NE(session.ScreenText().find(wiring), std::string::npos) << session.ScreenText();
}

INSTANTIATE_TEST_SUITE_P(
    Namings, OwnTerminalTest,
    ::testing::Values(OwnTerminalCase{"DevTty", "/dev/tty"}, OwnTerminalCase{"DevStdin", "/dev/stdin"},
                      OwnTerminalCase{"ProcSelfFd0", "/proc/self/fd/0"},
                      OwnTerminalCase{"TheTerminalByItsName", nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace e2e

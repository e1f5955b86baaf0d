// Standard streams as a script, cron or a unit can leave them: closed when
// the program starts, or an output whose reader has stopped reading. The
// serial device never stands in for a closed stream, and an output that
// does not take the final screen does not hold the receiver's line.

#include <sys/syscall.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#include "testing/exit_state_checks.h"
#include "testing/plain_process.h"

namespace e2e {
namespace {

// The whole of standard error when standard output is closed and standard error is open, compared
// for equality. "Bad file descriptor" is the system's text for EBADF, the error a write to a
// closed descriptor gets.
const std::string BadDescriptor =
    "rttyoff: the final screen could not be written to standard output: Bad file descriptor\n";
// The same message up to its reason. The stalled run searches for this part and leaves open what
// the break makes of the interrupted write.
const std::string NotWritten = "rttyoff: the final screen could not be written to standard output: ";

// Where the process's standard streams lead, as the kernel shows them.
std::vector<std::string> StandardStreamTargets(pid_t process)
{
    // One entry per descriptor in order, so the index in the result is the descriptor's number.
    std::vector<std::string> targets;
    for (int fd = 0; fd < 3; ++fd) {
        // With an error code read_symlink does not throw. A closed descriptor has no link in
        // /proc, gives an empty path and still keeps its place in the list.
        std::error_code error;
        const auto path = "/proc/" + std::to_string(process) + "/fd/" + std::to_string(fd);
        targets.push_back(std::filesystem::read_symlink(path, error).string());
    }
    return targets;
}

class StandardStreamTest : public ExitStateTest {
protected:
    // Port 1, model 525: no question is asked and nothing is read.
    void Configure() const
    {
        directory.WriteFile("@MONITOR.DAT", "C");
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 525));
    }

    PlainLaunch Launch(const Receiver& receiver) const
    {
        // The three streams stay at PlainLaunch's defaults. Each test changes the ones it is about
        // before it starts the program.
        PlainLaunch launch;
        launch.environment = Environment(receiver.DeviceName());
        launch.workingDirectory = directory.Path().string();
        return launch;
    }
};

// Google Test builds the test's name from this, so the names in a table must be unique and made of
// letters, digits and underscores.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& parameter)
{
    return parameter.param.name;
}

// One combination of closed and piped streams. errorText is compared in rows where error is a
// pipe; in the others it stays empty and is not looked at.
struct ClosedStreamsCase {
    const char* name;
    Stream input;
    Stream output;
    Stream error;
    std::string errorText;  // when standard error is open
};

// Google Test finds this by argument type and prints the case's name in its messages instead of
// the bytes of the struct.
void PrintTo(const ClosedStreamsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every combination with at least one stream closed, seven in all. An open takes the lowest free
// descriptor, so a program started without standard input could get the serial device as
// descriptor 0. A closed output is reported on standard error where that is open; a closed input
// is not reported.
const ClosedStreamsCase ClosedStreams[] = {
    {"Input", Stream::Closed, Stream::Pipe, Stream::Pipe, ""},
    {"Output", Stream::Pipe, Stream::Closed, Stream::Pipe, BadDescriptor},
    {"Error", Stream::Pipe, Stream::Pipe, Stream::Closed, ""},
    {"InputAndOutput", Stream::Closed, Stream::Closed, Stream::Pipe, BadDescriptor},
    {"OutputAndError", Stream::Pipe, Stream::Closed, Stream::Closed, ""},
    {"InputAndError", Stream::Closed, Stream::Pipe, Stream::Closed, ""},
    {"AllThree", Stream::Closed, Stream::Closed, Stream::Closed, ""},
};

class ClosedStreamTest : public StandardStreamTest, public ::testing::WithParamInterface<ClosedStreamsCase> {};

TEST_P(ClosedStreamTest, TheReceiverGetsOnlyTheCommandsAndTheRunEndsWith0)
{
    const ClosedStreamsCase& c = GetParam();
    // Skips the four rows with standard error closed, and those under a launcher only; the other
    // three run there too.
    if (c.error == Stream::Closed && term_harness::UnderLauncher())
        GTEST_SKIP() << "the memory checker cannot start without a standard error of its own";
    Configure();
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    // Taken before the program starts, as the settings that must be back on the device at the end.
    const termios deviceBefore = side.Modes();

    PlainLaunch launch = Launch(receiver);
    launch.input = c.input;
    launch.output = c.output;
    launch.error = c.error;
    PlainProcess program(launch);
    ASSERT_TRUE(program.Started());
    // In the pause the program holds the device: none of its standard
    // streams may lead there, or whatever is written to it goes to the receiver.
    ASSERT_TRUE(program.WaitFor([&] { return receiver.BytesSoFar() >= Model525Commands.beforePause; }));
    // Read while the program is alive and in its pause, since the links in /proc go away with the
    // process.
    const auto targets = StandardStreamTargets(program.ProcessId());
    for (std::size_t fd = 0; fd < targets.size(); ++fd)
        EXPECT_NE(targets[fd], receiver.DeviceName()) << "descriptor " << fd << " is the serial device";

    const auto code = program.WaitForExit();
    ASSERT_TRUE(code.has_value()) << "ended by signal " << program.EndingSignal() << "\n" << program.Error();
    EXPECT_EQ(*code, 0) << program.Error();
    // The comparison below needs the full traffic, so the line must be closed first.
    ASSERT_TRUE(receiver.WaitForClose());
    EXPECT_EQ(receiver.Bytes(), Commands525) << "the receiver gets the commands and nothing of the screen";
    // A closed input or standard error must not cost the final screen: it is expected whole
    // wherever output is a pipe.
    if (c.output == Stream::Pipe) {
        EXPECT_EQ(program.Output(), std::string(Disabled) + "\n");
    }
    if (c.error == Stream::Pipe) {
        EXPECT_EQ(program.Error(), c.errorText);
    }
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), SettingsRecord(1, 525));
    ExpectDeviceGivenBack(receiver, side, deviceBefore);
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamTest, ::testing::ValuesIn(ClosedStreams),
                         CaseName<ClosedStreamsCase>);

// A signal sent while the program is stuck in its last write.
struct BreakSignalCase {
    const char* name;
    int number;
};

void PrintTo(const BreakSignalCase& c, std::ostream* out)
{
    *out << c.name;
}

class StalledOutputTest : public StandardStreamTest, public ::testing::WithParamInterface<BreakSignalCase> {};

TEST_P(StalledOutputTest, TheDeviceIsGivenBackBeforeTheFinalScreenAndABreakThereEndsWith255)
{
    Configure();
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    const termios deviceBefore = side.Modes();

    PlainLaunch launch = Launch(receiver);
    // Standard error stays as Launch left it, so the message about the unwritten screen can be
    // read below.
    launch.output = Stream::Stalled;
    PlainProcess program(launch);
    ASSERT_TRUE(program.Started());

    // Nobody reads the output, so the program cannot finish its screen. A close seen now was
    // therefore made before that write ended.
    ASSERT_TRUE(receiver.WaitForClose()) << "the line is still held while the final screen waits to be written";
    EXPECT_EQ(receiver.Bytes(), Commands525);
    EXPECT_FALSE(DeviceLocked(receiver.DeviceName()));
    EXPECT_TRUE(SameModes(deviceBefore, side.Modes())) << "the device's settings";
    // The signal has to arrive during the blocked write. Sent earlier, it would test a break at
    // some other point of the run.
    ASSERT_TRUE(program.WaitFor([&] { return WaitsToWrite(program.ProcessId()); }))
        << "the program is not waiting to write its final screen";
    ASSERT_TRUE(program.Running());

    program.Signal(GetParam().number);
    const auto code = program.WaitForExit();
    // These signals end a process by default. An exit code is there only if the program handled
    // the signal and left by itself.
    ASSERT_TRUE(code.has_value()) << "ended by signal " << program.EndingSignal() << "\n" << program.Error();
    EXPECT_EQ(*code, BreakExitCode) << program.Error();
    EXPECT_NE(program.Error().find(NotWritten), std::string::npos) << program.Error();
    // Checked again after the break, as the way out must not disturb a device already given back.
    ExpectDeviceGivenBack(receiver, side, deviceBefore);
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledOutputTest,
                         ::testing::Values(BreakSignalCase{"SIGTERM", SIGTERM}, BreakSignalCase{"SIGINT", SIGINT},
                                           BreakSignalCase{"SIGUSR1", SIGUSR1}),
                         CaseName<BreakSignalCase>);

}  // namespace
}  // namespace e2e

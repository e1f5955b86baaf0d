// The command line of the real binary: the usage with the wiring in force,
// the version, a port wired for one run, and lines that are refused. Only a
// plain run opens a device or a file; the others touch nothing.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <csignal>
#include <filesystem>

#include "testing/directory_watch.h"
#include "testing/exit_state_checks.h"
#include "testing/plain_process.h"

namespace e2e {
namespace {

// The status RefusedTest expects of a line the program will not take. UsageTest looks for the same
// number in the text "  2    a bad command line", so a change here has to be made there as well.
constexpr int BadCommandLine = 2;
// A path that must not exist on the machine running the tests. UsageCases spells it out again
// inside the expected lines, because those are plain strings; change both together or the
// "missing" rows fail.
constexpr const char* MissingCom1 = "/dev/rttyoff-test-no-com1";

// Works for any case struct with a `name` member. GoogleTest makes the name part of the test's
// own, as in Options/UsageTest.<test>/ShortOption, so names must be unique within a table and hold
// only letters, digits and underscores.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& parameter)
{
    return parameter.param.name;
}

// The shared ground of the suites below: a test sets up the station, takes its "before" values,
// runs the program once or twice, and then compares. `directory` is the program's working
// directory, so whatever it creates by a relative name shows up there.
class CommandLineTest : public ExitStateTest {
protected:
    // The station as a real run would use it: port 1 on `receiver`, model 525.
    void Configure() const
    {
        directory.WriteFile("@MONITOR.DAT", "C");
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 525));
    }

    // The program with `arguments`, its standard streams pipes, and `environment`.
    std::optional<int> RunPlain(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                                std::string& output, std::string& error) const
    {
        // Runs the program to its end and returns its exit code. An empty result means either that
        // it did not start, and then `output` and `error` keep their old contents, or that the
        // wait gave no code. In the second case both texts are still filled in, so a caller can
        // print `error` in its failure message.
        PlainLaunch launch;
        launch.arguments = arguments;
        launch.environment = environment;
        launch.workingDirectory = directory.Path().string();
        PlainProcess program(launch);
        if (!program.Started())
            return std::nullopt;
        const auto code = program.WaitForExit();
        output = program.Output();
        error = program.Error();
        return code;
    }

    // Nothing was opened on the line, nothing sent, and its settings are as found.
    static void ExpectLineUntouched(Receiver& receiver, const ReceiverSide& side, const termios& before)
    {
        // The receiver is stopped first, so its bytes are read after it has finished. `side` and
        // `before` must both be made before the program runs: modes taken afterwards would be
        // compared with themselves and could show no change.
        receiver.Stop();
        EXPECT_FALSE(side.OpenedSince()) << "the device was opened";
        EXPECT_TRUE(receiver.Bytes().empty());
        EXPECT_TRUE(SameModes(before, side.Modes()));
    }

    // Copies the environment a test would normally use, less one variable. This is how a case
    // reaches the built-in default for COM2, which a set RTTYOFF_COM2 would hide.
    std::vector<std::string> EnvironmentWithout(const std::string& com1, const std::string& name) const
    {
        std::vector<std::string> environment;
        for (const std::string& variable : Environment(com1)) {
            // The equals sign belongs to the match: dropping RTTYOFF_COM2 must not drop a variable
            // whose name merely begins that way. Searching backwards from position 0 can match
            // only at the very start, so the name inside another variable's value does not count.
            if (variable.rfind(name + "=", 0) != 0)
                environment.push_back(variable);
        }
        return environment;
    }
};

// --- Usage -----------------------------------------------------------------

enum class Station { Empty, Configured };

// One command line and the wiring it should show. The placeholders may stand in the expected lines
// as well as in the arguments, since device and file names are known only once the test runs.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;  // "{receiver}" stands for its device, "{file}" for a plain file
    Station station;
    bool com2Variable;  // RTTYOFF_COM2 set to a missing device; otherwise unset
    // Compared as a whole line, up to its line break.
    std::string com1Line;
    // Compared only as far as it is written here, so a row may leave the end of the line open.
    std::string com2Line;
    // The default applies to each row that leaves this last field out; only a row with --flow has
    // to give its own text.
    std::string flowLine = "  flow  hard (default): each byte waits for the receiver's CTS";
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages and
// test lists. Without it the struct would appear as a dump of its bytes. The other case types have
// their own for the same reason.
void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << c.name;
}

// Between them the rows show each source a device can come from: the option, the variable and the
// default. In AbbreviatedWithEqualsSign, --com2 stands before --he and still counts, and
// WithoutFlowControl does the same for --flow; LongOptionOverTheVariable puts the option after
// --help.
const UsageCase UsageCases[] = {
    {"ShortOption", {"-h"}, Station::Empty, true, "  COM1  /dev/rttyoff-test-no-com1 (RTTYOFF_COM1): missing",
     "  COM2  /dev/rttyoff-test-no-com2 (RTTYOFF_COM2): missing"},
    {"LongOptionOverTheVariable", {"--help", "--com1", "{receiver}"}, Station::Configured, true,
     "  COM1  {receiver} (--com1): present", "  COM2  /dev/rttyoff-test-no-com2 (RTTYOFF_COM2): missing"},
    {"AbbreviatedWithEqualsSign", {"--com2={file}", "--he"}, Station::Configured, false,
     "  COM1  /dev/rttyoff-test-no-com1 (RTTYOFF_COM1): missing", "  COM2  {file} (--com2): not a serial device"},
    // Only the name is checked: whether the machine has that port does not matter here.
    {"Default", {"--help"}, Station::Empty, false, "  COM1  /dev/rttyoff-test-no-com1 (RTTYOFF_COM1): missing",
     "  COM2  /dev/ttyS1 (default): "},
    {"WithoutFlowControl", {"--flow=none", "--help"}, Station::Empty, true,
     "  COM1  /dev/rttyoff-test-no-com1 (RTTYOFF_COM1): missing",
     "  COM2  /dev/rttyoff-test-no-com2 (RTTYOFF_COM2): missing", "  flow  none (--flow): bytes go without waiting for CTS"},
};

// Fills in the names known only at run time: with `file` as /tmp/a/plain-file, "--com2={file}"
// becomes "--com2=/tmp/a/plain-file". A text without marks comes back unchanged.
std::string Substitute(std::string text, const std::string& receiver, const std::string& file)
{
    // The first pair names its type because the list's element type is deduced from it; the
    // second, a bare pair of braces, could not supply one.
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{receiver}", receiver}, {"{file}", file}}) {
        // Each turn searches again from the start and ends when the mark is gone, so a mark may
        // occur several times. A value must therefore not contain its own mark, or the loop would
        // go on for ever.
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    }
    return text;
}

class UsageTest : public CommandLineTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, ShowsWhatTheProgramDoesAndTheWiringAndTouchesNothing)
{
    const UsageCase& c = GetParam();
    if (c.station == Station::Configured)
        Configure();
    // Taken after Configure, so the station's own two files belong to the expected state. In the
    // Empty cases the same comparison shows that neither of them was created.
    const auto entriesBefore = directory.Entries();
    // The plain file lives in a second directory, to keep it out of the station's entries and out
    // of the watch on the station.
    platform::testing::ScratchDirectory elsewhere;
    elsewhere.WriteFile("plain-file", "");
    const std::string file = (elsewhere.Path() / "plain-file").string();
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    const termios before = side.Modes();

    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(Substitute(argument, receiver.DeviceName(), file));
    const auto environment = c.com2Variable ? Environment(MissingCom1) : EnvironmentWithout(MissingCom1, "RTTYOFF_COM2");
    // The watch starts only now, after Configure has written its files; started earlier, it would
    // report those writes as if the program had made them.
    DirectoryWatch watch(directory.Path().string());
    ASSERT_TRUE(watch.Watching());
    std::string output, error;
    const auto code = RunPlain(arguments, environment, output, error);
    // Checked ahead of the assertions on the exit code, so an opened file is reported even when
    // the program did not end properly.
    EXPECT_EQ(Describe(watch.Events()), "") << "the usage opened a file of the station";
    ASSERT_TRUE(code.has_value()) << error;
    EXPECT_EQ(*code, 0) << error;
    EXPECT_EQ(error, "");

    EXPECT_EQ(output.rfind("Usage: rttyoff [OPTION]...\n", 0), 0u) << output;
    // Each part is looked for anywhere in the text. The list pins down what the usage must
    // mention, not the order or the wording in between, so text can be added without touching this
    // test.
    for (const char* part : {"RTTY output mode", "CONFIG.DAT", "@MONITOR.DAT",
                             "--com1 DEVICE  wire COM1 to DEVICE for this run (overrides RTTYOFF_COM1)",
                             "--com2 DEVICE  wire COM2 to DEVICE for this run (overrides RTTYOFF_COM2)",
                             "--flow none", "-C, --directory DIR", "-v, --verbose", "--show", "--setup",
                             "--gmt-hour H", "-h, --help", "-V, --version", "Exit status:",
                             "  1    the receiver was not switched", "  2    a bad command line", "  255  ",
                             "Wiring in force now:\n"})
        EXPECT_NE(output.find(part), std::string::npos) << "[" << part << "] missing from\n" << output;
    // The COM1 line gets a line break and so must match to its end. The COM2 line gets none: in
    // the Default case the text stops after "(default): ", and either state of the real /dev/ttyS1
    // may follow.
    const std::string com1 = Substitute(c.com1Line, receiver.DeviceName(), file) + "\n";
    const std::string com2 = Substitute(c.com2Line, receiver.DeviceName(), file);
    const std::size_t wiring = output.find("Wiring in force now:\n");
    ASSERT_NE(wiring, std::string::npos);
    const std::string lines = output.substr(wiring + std::string("Wiring in force now:\n").size());
    EXPECT_EQ(lines.substr(0, com1.size()), com1) << lines;
    EXPECT_EQ(lines.substr(com1.size(), com2.size()), com2) << lines;
    const std::string flow = c.flowLine + "\n";
    // Both sizes are unsigned: without this check a text shorter than the flow line would make the
    // subtraction below wrap to a huge offset, and substr would throw instead of the test failing
    // cleanly.
    ASSERT_GE(lines.size(), flow.size());
    // The flow line is measured from the end of the output, because the length of the COM2 line
    // before it is not always known. It also makes the flow line the last thing the usage prints.
    EXPECT_EQ(lines.substr(lines.size() - flow.size()), flow) << lines;

    EXPECT_EQ(directory.Entries(), entriesBefore) << "no file is created";
    ExpectLineUntouched(receiver, side, before);
}

INSTANTIATE_TEST_SUITE_P(Options, UsageTest, ::testing::ValuesIn(UsageCases), CaseName<UsageCase>);

// In a terminal the usage is plain text: the screen is never taken over.
TEST_F(CommandLineTest, TheUsageInATerminalLeavesTheTerminalAlone)
{
    term_harness::LaunchOptions options;
    options.program = RTTYOFF_BINARY;
    options.arguments = {"--help"};
    options.rows = 80;  // the whole text, unscrolled
    options.environment = Environment(MissingCom1);
    options.workingDirectory = directory.Path().string();
    term_harness::TerminalSession session(options);
    EXPECT_TRUE(session.WaitForText(1, "Usage: rttyoff [OPTION]...")) << session.ScreenText();
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << session.ScreenText();
    EXPECT_EQ(status->code, 0);
    // The raw bytes are searched, not the screen: a program that switched to the alternate screen
    // and back would leave a screen that looks untouched, but its escape sequences would still be
    // in the bytes.
    EXPECT_EQ(session.RawOutput().find('\x1b'), std::string::npos) << "an escape sequence was sent";
    EXPECT_FALSE(session.AlternateScreen());
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session.Modes()));
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{});
}

// Written into an output whose reader has stopped, the usage waits; a break
// there ends the program as every break does.
TEST_F(CommandLineTest, ABreakWhileTheUsageWaitsToBeWrittenEndsWith255)
{
    PlainLaunch launch;
    launch.arguments = {"--help"};
    launch.environment = Environment(MissingCom1);
    launch.workingDirectory = directory.Path().string();
    launch.output = Stream::Stalled;
    PlainProcess program(launch);
    ASSERT_TRUE(program.Started());
    // The signal must wait until the program is blocked in its write. Sent sooner, it could arrive
    // before the usage is being written, and the test would check some other moment.
    ASSERT_TRUE(program.WaitFor([&] { return WaitsToWrite(program.ProcessId()); }))
        << "the usage is not waiting to be written";
    program.Signal(SIGTERM);
    const auto code = program.WaitForExit();
    // SIGTERM left to its default action kills a process without an exit code, and `code` would be
    // empty. A value of 255 therefore shows that the program dealt with the signal and ended by
    // itself.
    ASSERT_TRUE(code.has_value()) << "ended by signal " << program.EndingSignal();
    EXPECT_EQ(*code, 255);
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{});
}

// --- The wiring --help shows is what a run finds ------------------------------

// What a device name stands for, made in `scratch`; "{receiver}" is the
// pretend receiver's pseudo-terminal.
enum class DeviceKind { PseudoTerminal, DevNull, RegularFile, Directory, Socket, Fifo, Missing };

// Usage and run are given separate texts because they word one case differently: a name that does
// not exist is "missing" in the usage and "no such device" in a run.
struct AgreementCase {
    const char* name;
    DeviceKind kind;
    std::string state;   // after "COM1  DEVICE (--com1): " in the usage
    std::string reason;  // what a run says on standard error; empty: it sends the commands
};

void PrintTo(const AgreementCase& c, std::ostream* out)
{
    *out << c.name;
}

// Only the pseudo-terminal has an empty reason, which sends the test into the branch that expects
// status 0 and the commands on the line. The other rows expect status 1 and the reason.
const AgreementCase AgreementCases[] = {
    {"PseudoTerminal", DeviceKind::PseudoTerminal, "present", ""},
    {"DevNull", DeviceKind::DevNull, "not a serial device", "not a serial device"},
    {"RegularFile", DeviceKind::RegularFile, "not a serial device", "not a serial device"},
    {"Directory", DeviceKind::Directory, "not a serial device", "not a serial device"},
    // A run said "no such device" of a socket, though there was one.
    {"Socket", DeviceKind::Socket, "not a serial device", "not a serial device"},
    {"Fifo", DeviceKind::Fifo, "not a serial device", "not a serial device"},
    {"MissingPath", DeviceKind::Missing, "missing", "no such device"},
};

// Returns the name to pass to --com1, having made what it stands for where needed. PseudoTerminal
// and DevNull make nothing in `scratch`, so a watch there cannot see them opened; for the
// pseudo-terminal the test asks ReceiverSide instead.
std::string MakeDevice(DeviceKind kind, const platform::testing::ScratchDirectory& scratch, const Receiver& receiver)
{
    const std::string path = (scratch.Path() / "device").string();
    switch (kind) {
    case DeviceKind::PseudoTerminal:
        return receiver.DeviceName();
    case DeviceKind::DevNull:
        return "/dev/null";
    case DeviceKind::RegularFile:
        scratch.WriteFile("device", "");
        return path;
    case DeviceKind::Directory:
        scratch.MakeDirectory("device");
        return path;
    case DeviceKind::Socket: {
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy adds no terminating zero. The structure starts zeroed and the last byte is left
        // alone, so the name is always terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot make a socket at " << path;
        listen(listener, 1);
        return path;  // the descriptor stays open with the test
    }
    case DeviceKind::Fifo:
        mkfifo(path.c_str(), 0666);
        return path;
    // Nothing is created, so the path names no file.
    case DeviceKind::Missing:
        return path;
    }
    return path;
}

class WiringAgreementTest : public CommandLineTest, public ::testing::WithParamInterface<AgreementCase> {};

// Each kind of name, in the usage and then in a run with port 1: a device
// the usage calls present is the one a run sends on, and the usage says of
// any other what the run says when it refuses it. Neither opens it.
TEST_P(WiringAgreementTest, TheUsageSaysWhatARunFinds)
{
    const AgreementCase& c = GetParam();
    Configure();
    platform::testing::ScratchDirectory scratch;
    Receiver receiver;
    const std::string device = MakeDevice(c.kind, scratch, receiver);
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    // Set up after MakeDevice, so that making the file, directory, socket or FIFO is not counted
    // as an event.
    DirectoryWatch watch(scratch.Path().string());
    ASSERT_TRUE(watch.Watching());

    std::string output, error;
    auto code = RunPlain({"--help", "--com1", device}, Environment(MissingCom1), output, error);
    ASSERT_TRUE(code.has_value()) << error;
    EXPECT_EQ(*code, 0) << error;
    // For a FIFO at /tmp/a/device the line is "  COM1  /tmp/a/device (--com1): not a serial
    // device". The closing line break rules out any further words after the state.
    const std::string wiring = "  COM1  " + device + " (--com1): " + c.state + "\n";
    EXPECT_NE(output.find(wiring), std::string::npos) << wiring << "missing from\n" << output;
    EXPECT_EQ(watch.Events().size(), 0u) << "the usage opened the device";
    EXPECT_FALSE(side.OpenedSince()) << "the usage opened the device";

    // The same device without --help. This run overwrites `output` and `error`, so the checks on
    // the usage have to stand above it.
    code = RunPlain({"--com1", device}, Environment(MissingCom1), output, error);
    ASSERT_TRUE(code.has_value()) << error;
    if (c.reason.empty()) {
        EXPECT_EQ(*code, 0) << error;
        EXPECT_EQ(error, "");
        ExpectCommandsOnTheLine(receiver, platform::testing::Model525Commands);
    } else {
        EXPECT_EQ(*code, 1) << error;
        // The whole of standard error is compared, so a second message would fail too. For
        // /dev/null it is "rttyoff: COM1: /dev/null: not a serial device" and a line break.
        EXPECT_EQ(error, "rttyoff: COM1: " + device + ": " + c.reason + "\n");
        EXPECT_EQ(output, std::string(PortFailure) + "\n");
        // Refused by what it is: not opened at all.
        EXPECT_EQ(Describe(watch.Events()), "") << "the run opened " << device;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, WiringAgreementTest, ::testing::ValuesIn(AgreementCases), CaseName<AgreementCase>);

// A terminal device this user may not use: the usage gives the reason a run
// gives, and points to the dialout group as the run does.
TEST_F(CommandLineTest, ADeviceTheUserMayNotUseIsNamedSoByTheUsageAsByARun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the device is made unusable for user nobody, which needs root";
    if (!NobodyCanRunTheProgram())
        GTEST_SKIP() << "user nobody cannot run " << RTTYOFF_BINARY << " here";
    Receiver receiver;
    // Owned by root with mode 0600, the device refuses nobody both reading and writing. Root
    // itself would still get in, which is why the program has to run as another user.
    ASSERT_EQ(chown(receiver.DeviceName().c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(receiver.DeviceName().c_str(), 0600), 0);
    Configure();
    // The station is opened up to everyone so that the device is the one thing nobody is refused.
    // Otherwise an unreadable CONFIG.DAT could end the run before it came to the port.
    std::filesystem::permissions(directory.Path(), std::filesystem::perms(0777));
    for (const char* name : {"@MONITOR.DAT", "CONFIG.DAT"})
        std::filesystem::permissions(directory.Path() / name, std::filesystem::perms(0666));
    const std::string reason = "permission denied (is the user in the dialout group?)";
    // Builds one command out of three pieces: the words that switch to nobody, the program's path,
    // and the program's own words. The first word of the switch becomes the program to launch, so
    // AsNobody must return at least one.
    const auto launch = [&](std::vector<std::string> words) {
        term_harness::LaunchOptions options;
        const std::vector<std::string> nobody = AsNobody();
        options.program = nobody.front();
        options.arguments.assign(nobody.begin() + 1, nobody.end());
        options.arguments.push_back(RTTYOFF_BINARY);
        options.arguments.insert(options.arguments.end(), words.begin(), words.end());
        options.rows = 80;  // the whole usage, unscrolled, its lines unwrapped
        options.columns = 160;
        options.environment = Environment(MissingCom1);
        options.workingDirectory = directory.Path().string();
        return std::make_unique<term_harness::TerminalSession>(options);
    };
    {
        // The braces end this session before the run below starts, so the two do not hold the
        // device's name or the station at the same time.
        auto usage = launch({"--help", "--com1", receiver.DeviceName()});
        const auto status = usage->WaitForExit();
        ASSERT_TRUE(status.has_value()) << usage->ScreenText();
        EXPECT_EQ(status->code, 0);
        EXPECT_NE(usage->ScreenText().find("  COM1  " + receiver.DeviceName() + " (--com1): " + reason),
                  std::string::npos)
            << usage->ScreenText();
    }
    auto run = launch({"--com1", receiver.DeviceName()});
    const auto status = run->WaitForExit();
    ASSERT_TRUE(status.has_value()) << run->ScreenText();
    EXPECT_EQ(status->code, 1);
    EXPECT_EQ(run->StandardError(), "rttyoff: COM1: " + receiver.DeviceName() + ": " + reason + "\n");
}

// --- Version ---------------------------------------------------------------

class VersionTest : public CommandLineTest, public ::testing::WithParamInterface<const char*> {};

// Here the environment wires COM1 to the receiver and the station is configured, so a program that
// printed its version and then carried on would have a line to send on, and ExpectLineUntouched
// would notice.
TEST_P(VersionTest, PrintsTheVersionAndDoesNothingElse)
{
    Configure();
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    const termios before = side.Modes();
    std::string output, error;
    const auto code = RunPlain({GetParam()}, Environment(receiver.DeviceName()), output, error);
    ASSERT_TRUE(code.has_value()) << error;
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(output, std::string("rttyoff ") + RTTYOFF_VERSION + "\n");
    EXPECT_EQ(error, "");
    ExpectLineUntouched(receiver, side, before);
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), SettingsRecord(1, 525));
}

INSTANTIATE_TEST_SUITE_P(Options, VersionTest, ::testing::Values("-V", "--version"),
                         [](const ::testing::TestParamInfo<const char*>& parameter) {
                             // The second character tells the forms apart: in "-V" it is 'V',
                             // giving Short, and in "--version" it is '-', giving Long. The
                             // options themselves cannot serve as names because dashes are not
                             // allowed, and CaseName needs a struct with a `name`.
                             return std::string(parameter.param[1] == '-' ? "Long" : "Short");
                         });

// --- Answers that cannot be written -----------------------------------------

struct UnwrittenCase {
    const char* name;
    const char* option;
    Stream output;
    const char* what;
    const char* reason;
};

void PrintTo(const UnwrittenCase& c, std::ostream* out)
{
    *out << c.name;
}

// Pairs each answer with an output that fails: a closed one gives the system's text for EBADF, a
// full one that for ENOSPC.
class UnwrittenAnswerTest : public CommandLineTest, public ::testing::WithParamInterface<UnwrittenCase> {};

TEST_P(UnwrittenAnswerTest, IsSaidOnStandardErrorAndEndsWith1)
{
    const UnwrittenCase& c = GetParam();
    PlainLaunch launch;
    launch.arguments = {c.option};
    launch.environment = Environment(MissingCom1);
    launch.workingDirectory = directory.Path().string();
    launch.output = c.output;
    PlainProcess program(launch);
    ASSERT_TRUE(program.Started());
    const auto code = program.WaitForExit();
    ASSERT_TRUE(code.has_value()) << "ended by signal " << program.EndingSignal();
    EXPECT_EQ(*code, 1);
    // For the first row this is "rttyoff: the usage could not be written to standard output: Bad
    // file descriptor". Standard error stays a usable stream in these cases, so the message can be
    // read back.
    EXPECT_EQ(program.Error(),
              std::string("rttyoff: ") + c.what + " could not be written to standard output: " + c.reason + "\n");
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{});
}

const UnwrittenCase UnwrittenCases[] = {
    {"UsageToAClosedOutput", "--help", Stream::Closed, "the usage", "Bad file descriptor"},
    {"UsageToAFullDevice", "--help", Stream::Full, "the usage", "No space left on device"},
    {"VersionToAClosedOutput", "--version", Stream::Closed, "the version", "Bad file descriptor"},
    {"VersionToAFullDevice", "-V", Stream::Full, "the version", "No space left on device"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, UnwrittenAnswerTest, ::testing::ValuesIn(UnwrittenCases),
                         CaseName<UnwrittenCase>);

// --- A port wired for one run ------------------------------------------------

struct WiringCase {
    const char* name;
    std::uint8_t port;
    std::vector<std::string> arguments;  // "{receiver}" stands for its device
};

void PrintTo(const WiringCase& c, std::ostream* out)
{
    *out << c.name;
}

// The Com2 row also wires COM1, to another missing device. The commands arrive only if the port
// number in CONFIG.DAT selects the --com2 device and the two options are kept apart.
const WiringCase WiringCases[] = {
    {"Com1", 1, {"--com1", "{receiver}"}},
    {"Com1WithEqualsSign", 1, {"--com1={receiver}"}},
    {"Com2", 2, {"--com2", "{receiver}", "--com1", "/dev/rttyoff-test-no-com1-either"}},
};

class WiringTest : public CommandLineTest, public ::testing::WithParamInterface<WiringCase> {};

// The variables name missing devices: only the option reaches the receiver.
TEST_P(WiringTest, TheOptionWinsOverTheVariable)
{
    const WiringCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", SettingsRecord(c.port, 525, 0, 0));
    Receiver receiver;
    std::vector<std::string> arguments;
    // No row uses "{file}", so an empty name is passed for it.
    for (const std::string& argument : c.arguments)
        arguments.push_back(Substitute(argument, receiver.DeviceName(), ""));
    std::string output, error;
    const auto code = RunPlain(arguments, Environment(MissingCom1), output, error);
    ASSERT_TRUE(code.has_value()) << error;
    EXPECT_EQ(*code, 0) << error;
    EXPECT_EQ(output, std::string(Disabled) + "\n");
    EXPECT_EQ(error, "");
    ExpectCommandsOnTheLine(receiver, Model525Commands);
}

INSTANTIATE_TEST_SUITE_P(Ports, WiringTest, ::testing::ValuesIn(WiringCases), CaseName<WiringCase>);

// --- Refused -----------------------------------------------------------------

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string problem;  // the first line on standard error, after "rttyoff: "
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

// A refusal wins over a help request on the same line, as in "-hx" and "--help station". "--com"
// is refused because it could begin either --com1 or --com2, and "--vers=1" is reported as typed,
// not under its full name.
const RefusedCase RefusedCases[] = {
    {"UnknownLongOption", {"--bogus"}, "unrecognized option '--bogus'"},
    {"UnknownShortOption", {"-x"}, "unrecognized option '-x'"},
    {"UnknownShortOptionInAGroup", {"-hx"}, "unrecognized option '-x'"},
    {"AmbiguousAbbreviation", {"--com", "/dev/null"}, "unrecognized option '--com'"},
    {"StrayArgument", {"station"}, "unexpected argument 'station'"},
    {"StrayArgumentWithHelp", {"--help", "station"}, "unexpected argument 'station'"},
    {"ADash", {"-"}, "unexpected argument '-'"},
    {"HelpAfterTheEndOfOptions", {"--", "--help"}, "unexpected argument '--help'"},
    {"DeviceMissing", {"--com1"}, "option '--com1' needs a device"},
    {"DeviceEmpty", {"--com2="}, "option '--com2' needs a device"},
    {"ArgumentToHelp", {"--help=all"}, "option '--help' takes no argument"},
    {"ArgumentToVersion", {"--vers=1"}, "option '--vers' takes no argument"},
    {"FlowOfAnotherKind", {"--flow", "xon"}, "option '--flow' takes none or hard, not 'xon'"},
    {"FlowMissing", {"--flow"}, "option '--flow' needs none or hard"},
    {"DirectoryMissing", {"-C"}, "option '-C' needs a directory"},
    {"DirectoryEmpty", {"--directory="}, "option '--directory' needs a directory"},
    {"ArgumentToShow", {"--show=all"}, "option '--show' takes no argument"},
    {"ArgumentToVerbose", {"--verbose=2"}, "option '--verbose' takes no argument"},
    {"UnknownShortOptionAfterVerbose", {"-vx"}, "unrecognized option '-x'"},
};

class RefusedTest : public CommandLineTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, NamesWhatWasWrongEndsWith2AndTouchesNothing)
{
    const RefusedCase& c = GetParam();
    Configure();
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    const termios before = side.Modes();
    std::string output, error;
    // COM1 is wired to the working receiver and the station is configured on purpose: if a bad
    // line were run after all, the commands would reach the receiver and the checks below would
    // fail.
    const auto code = RunPlain(c.arguments, Environment(receiver.DeviceName()), output, error);
    ASSERT_TRUE(code.has_value()) << error;
    EXPECT_EQ(*code, BadCommandLine);
    // Both lines are compared in full, so only one problem may be named, and the usage itself must
    // not be printed in place of the hint.
    EXPECT_EQ(error, "rttyoff: " + c.problem + "\nTry 'rttyoff --help'.\n");
    EXPECT_EQ(output, "");
    ExpectLineUntouched(receiver, side, before);
    EXPECT_EQ(directory.Entries(), (std::vector<std::string>{"@MONITOR.DAT", "CONFIG.DAT"}));
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), SettingsRecord(1, 525));
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedTest, ::testing::ValuesIn(RefusedCases), CaseName<RefusedCase>);

}  // namespace
}  // namespace e2e

// The terminal as it goes wrong for a station: a terminal type that terminfo
// does not know or that cannot place its cursor, a window resized in the
// middle of the questions, a terminal that hangs up, and standard output a
// pipe that nobody reads any more.

#include <poll.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "testing/exit_state_checks.h"
#include "tools/term_harness/launcher.h"

namespace e2e {
namespace {

// What a terminal type makes of the screen.
enum class Picture {
    Drawn,  // for the vt100 that the program falls back to
    Plain,  // the final screen as lines, as a log gets it
};

struct TerminalTypeCase {
    const char* name;
    std::optional<std::string> type;  // TERM, or none at all
    Picture picture;
    std::string diagnostic;  // the line on standard error
    bool withoutTerminfo = false;  // no terminal description anywhere, the fallback's neither
};

void PrintTo(const TerminalTypeCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each run is a demonstration run, which says so last.

const TerminalTypeCase TerminalTypes[] = {
    {"Unset", std::nullopt, Picture::Drawn,
     "rttyoff: TERM is not set; drew the screen for a vt100\n" + DemonstrationLine},
    {"Unknown", "rttyoff-no-such-terminal", Picture::Drawn,
     "rttyoff: terminal type \"rttyoff-no-such-terminal\" (TERM) is unknown; drew the screen for a vt100\n" +
         DemonstrationLine},
    {"Dumb", "dumb", Picture::Plain,
     "rttyoff: terminal type \"dumb\" cannot move its cursor; the screen is written as plain lines when the "
     "program ends\n" + DemonstrationLine},
    {"NoTerminfoAtAll", "xterm-256color", Picture::Plain,
     "rttyoff: terminal type \"xterm-256color\" (TERM) is unknown, and terminfo has no vt100 either; the screen is "
     "written as plain lines when the program ends\n" + DemonstrationLine, true},
    {"UnsetWithNoTerminfoAtAll", std::nullopt, Picture::Plain,
     "rttyoff: TERM is not set, and terminfo has no vt100 either; the screen is written as plain lines when the "
     "program ends\n" + DemonstrationLine, true},
};

// Every place terminfo looks for terminal descriptions, empty for this
// process and the programs it starts while this lives.
class NoTerminfo {
public:
    NoTerminfo()
    {
        if (!platform::testing::EnterPrivateMountNamespace()) {
            problem_ = "no private mount namespace here";
            return;
        }
        for (const char* place : {"/etc/terminfo", "/lib/terminfo", "/usr/lib/terminfo", "/usr/share/terminfo"}) {
            if (!std::filesystem::is_directory(place))
                continue;
            if (mount("rttyoff", place, "tmpfs", MS_RDONLY, nullptr) != 0) {
                problem_ = std::string("cannot mount over ") + place;
                return;
            }
            mounted_.push_back(place);
        }
    }
    ~NoTerminfo()
    {
        for (const std::string& place : mounted_)
            umount(place.c_str());
    }
    NoTerminfo(const NoTerminfo&) = delete;
    NoTerminfo& operator=(const NoTerminfo&) = delete;

    const std::string& Problem() const { return problem_; }

private:
    std::vector<std::string> mounted_;
    std::string problem_;
};

// Names each case for the test's name.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& parameter)
{
    return parameter.param.name;
}

class TerminalTypeTest : public ExitStateTest, public ::testing::WithParamInterface<TerminalTypeCase> {
protected:
    std::unique_ptr<term_harness::TerminalSession> StartWithType(const std::optional<std::string>& type)
    {
        term_harness::LaunchOptions options;
        options.program = RTTYOFF_BINARY;
        options.workingDirectory = directory.Path().string();
        options.environment.clear();
        for (const std::string& variable : Environment("/dev/rttyoff-test-no-com1")) {
            if (variable.rfind("TERM=", 0) != 0)
                options.environment.push_back(variable);
        }
        if (type)
            options.environment.push_back("TERM=" + *type);
        return std::make_unique<term_harness::TerminalSession>(options);
    }
};

// A first run in demonstration mode, answered at the keyboard.
TEST_P(TerminalTypeTest, AFirstRunIsAnsweredAndEndsReadably)
{
    const TerminalTypeCase& c = GetParam();
    std::optional<NoTerminfo> noTerminfo;
    if (c.withoutTerminfo) {
        noTerminfo.emplace();
        if (!noTerminfo->Problem().empty())
            GTEST_SKIP() << noTerminfo->Problem();
    }
    auto session = StartWithType(c.type);
    if (c.picture == Picture::Drawn) {
        ASSERT_TRUE(session->WaitForText(1, MonitorQuestion)) << session->ScreenText() << session->StandardError();
        session->TypeText("c");
        ASSERT_TRUE(session->WaitForText(11, PortPrompt + EmptyField)) << session->ScreenText();
        ExpectRow(*session, 1, HeadingText);
        Answer(*session, "0");
        ASSERT_TRUE(session->WaitForText(12, ModelQuestion)) << session->ScreenText();
        Answer(*session, "535");
        ASSERT_TRUE(session->WaitForText(18, HourPrompt + EmptyField)) << session->ScreenText();
        Answer(*session, "16");
    } else {
        // Nothing is drawn to wait for: the answers are typed as lines, as a
        // script gives them, and the terminal echoes them as it always does.
        Answer(*session, "c0");
        Answer(*session, "535");
        Answer(*session, "16");
    }
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value()) << session->ScreenText();
    EXPECT_EQ(status->code, 0) << "ended by signal " << status->signal;
    EXPECT_EQ(session->StandardError(), c.diagnostic);
    if (c.picture == Picture::Drawn) {
        // A vt100 has no second screen to leave: the last picture is printed
        // below the one drawn, and the shell carries on where its cursor
        // stood, right below the closing line.
        const int cursorRow = session->Cursor().row;
        EXPECT_EQ(session->RowText(cursorRow - 1), Disabled) << session->ScreenText();
        EXPECT_EQ(session->Cursor().column, 1);
    } else {
        const std::vector<std::string> rows{"c0", "535", "16", Disabled, ""};
        for (std::size_t row = 0; row < rows.size(); ++row)
            ExpectRow(*session, static_cast<int>(row + 1), rows[row]);
        EXPECT_EQ(session->Cursor(), (term_harness::Position{1, 5}));
    }
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session->Modes())) << "the terminal's modes";
    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), SettingsRecord(0, 535).substr(0, 4));
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TerminalTypeTest, ::testing::ValuesIn(TerminalTypes),
                         CaseName<TerminalTypeCase>);

class ResizeTest : public ExitStateTest {
protected:
    // Resizes and waits for the program's picture at the new size: `row`
    // reads `text`, cut to the window's width.
    static void ResizeAndExpect(term_harness::TerminalSession& session, int columns, int rows, int row,
                                const std::string& text)
    {
        session.Resize(columns, rows);
        const std::string visible = text.substr(0, static_cast<std::size_t>(columns));
        EXPECT_TRUE(session.WaitFor([&] { return session.RowText(row) == visible; }))
            << columns << " x " << rows << ": row " << row << " expected [" << visible << "]\n"
            << session.ScreenText();
    }
};

TEST_F(ResizeTest, TheInterviewIsRedrawnAtEachSizeAndGoesOn)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(11, PortPrompt + EmptyField)) << session->ScreenText();
    // Smaller than the screen: what fits is shown; larger: the rest comes back.
    ResizeAndExpect(*session, 60, 20, 11, PortPrompt);
    session->TypeText("0");
    ResizeAndExpect(*session, 100, 30, 11, PortPrompt + std::string("[0    ]"));
    ExpectRow(*session, 1, HeadingText);
    ResizeAndExpect(*session, 80, 25, 11, PortPrompt + std::string("[0    ]"));
    session->PressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session->WaitForText(12, ModelQuestion)) << session->ScreenText();
    // While a line is typed, and down to a tiny window.
    session->TypeText("53");
    ResizeAndExpect(*session, 12, 3, 1, HeadingText);
    ResizeAndExpect(*session, 80, 25, 12, ModelQuestion + std::string("53"));
    Answer(*session, "5");
    ASSERT_TRUE(session->WaitForText(18, HourPrompt + EmptyField)) << session->ScreenText();
    Answer(*session, "16");
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value()) << session->ScreenText();
    EXPECT_EQ(status->code, 0);
    ExpectRow(*session, 5, Disabled);
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), SettingsRecord(0, 535).substr(0, 4));
}

// Who gets told when the terminal goes.
enum class Hearing {
    Signal,     // the program controls the terminal: SIGHUP
    Reads,      // a shell above it controls the terminal and ignores SIGHUP:
                // the program finds its reads ending and its writes failing
};

enum class Moment {
    AtAPrompt,
    InThePause,  // with the port open
};

struct HangUpCase {
    const char* name;
    Hearing hearing;
    Moment moment;
    std::size_t bytesSent;  // on the line before the run ends
};

void PrintTo(const HangUpCase& c, std::ostream* out)
{
    *out << c.name;
}

const HangUpCase HangUps[] = {
    {"SignalledAtAPrompt", Hearing::Signal, Moment::AtAPrompt, 0},
    {"SignalledInThePause", Hearing::Signal, Moment::InThePause, Model525Commands.beforePause},
    {"UnsignalledAtAPrompt", Hearing::Reads, Moment::AtAPrompt, 0},
    // The pause wakes on the keys, and so on the terminal gone: "H0" is not sent.
    {"UnsignalledInThePause", Hearing::Reads, Moment::InThePause, Model525Commands.beforePause},
};

const std::string HungUpLine = "rttyoff: the terminal hung up\n";

class HangUpTest : public ExitStateTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, EndsWith255AndGivesThePortBack)
{
    const HangUpCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    if (c.moment == Moment::InThePause)
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 525));
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    const termios deviceBefore = side.Modes();

    term_harness::LaunchOptions options;
    options.workingDirectory = directory.Path().string();
    options.environment = Environment(receiver.DeviceName());
    if (c.hearing == Hearing::Signal) {
        options.program = RTTYOFF_BINARY;
    } else {
        options.program = "/bin/sh";
        options.arguments = {"-c", "trap '' HUP; \"$0\"; exit $?", RTTYOFF_BINARY};
    }
    term_harness::TerminalSession session(options);
    if (c.moment == Moment::AtAPrompt) {
        ASSERT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText();
    } else {
        // Waiting out the pause, past the picture drawn as it began.
        std::optional<pid_t> program;
        ASSERT_TRUE(session.WaitFor([&] {
            program = c.hearing == Hearing::Signal ? session.ProcessId() : ChildOf(session.ProcessId());
            return program && receiver.BytesSoFar() >= Model525Commands.beforePause &&
                   BlockedInSystemCall(*program) == SYS_ppoll;
        }));
    }
    session.HangUp();

    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "the program does not end once its terminal is gone";
    EXPECT_EQ(status->code, BreakExitCode) << "ended by signal " << status->signal;
    if (c.hearing == Hearing::Signal) {
        // The signal may come a moment after the terminal shows the hang-up.
        EXPECT_TRUE(session.StandardError() == "" || session.StandardError() == HungUpLine)
            << session.StandardError();
    } else {
        EXPECT_EQ(session.StandardError(), HungUpLine);
    }
    if (c.moment == Moment::AtAPrompt) {
        EXPECT_EQ(directory.Entries(), std::vector<std::string>{"@MONITOR.DAT"});
        receiver.Stop();
        EXPECT_TRUE(receiver.Bytes().empty());
        return;
    }
    ASSERT_TRUE(receiver.WaitForClose());
    EXPECT_EQ(receiver.Bytes(), std::vector<std::uint8_t>(Commands525.begin(), Commands525.begin() + c.bytesSent));
    ExpectDeviceGivenBack(receiver, side, deviceBefore);
}

INSTANTIATE_TEST_SUITE_P(Terminals, HangUpTest, ::testing::ValuesIn(HangUps),
                         CaseName<HangUpCase>);

// The program with standard output a pipe whose reading end is already
// closed, standard input the given bytes and standard error kept.
struct ClosedOutputRun {
    std::optional<int> code;  // none when it did not end by itself in time
    int signal = 0;
    std::string error;
};

ClosedOutputRun RunIntoAClosedPipe(const std::string& workingDirectory, const std::vector<std::string>& environment,
                                   const std::string& input)
{
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return {};
    // The input, small enough for the pipe, is all there before the program
    // starts; then it ends.
    const bool written = write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(in[1]);
    // Built before the fork: the child only execs. A test launcher (a memory
    // checker) goes in front of the program.
    const term_harness::ExecPlan plan = term_harness::MakeExecPlan(RTTYOFF_BINARY, {}, environment);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (chdir(workingDirectory.c_str()) == 0)
            execve(plan.argv[0], plan.argv.data(), plan.envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[0]);  // nobody will ever read what it writes
    close(out[1]);
    close(err[1]);
    ClosedOutputRun run;
    const auto deadline = std::chrono::steady_clock::now() + term_harness::DefaultTimeout;
    int status = 0;
    bool ended = false;
    bool errorOpen = true;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        // Its standard error as it comes, and its end, looked at every 10 ms.
        pollfd ready{errorOpen ? err[0] : -1, POLLIN, 0};
        if (poll(&ready, 1, 10) > 0) {
            char buffer[4096];
            const ssize_t count = read(err[0], buffer, sizeof buffer);
            if (count > 0)
                run.error.append(buffer, static_cast<std::size_t>(count));
            errorOpen = count > 0;
        }
        ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else {
        char buffer[4096];
        for (ssize_t count; errorOpen && (count = read(err[0], buffer, sizeof buffer)) > 0;)
            run.error.append(buffer, static_cast<std::size_t>(count));
        if (WIFEXITED(status))
            run.code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            run.signal = WTERMSIG(status);
    }
    close(err[0]);
    if (!written)
        run.error = "the test could not give the program its input";
    if (term_harness::UnderLauncher())
        std::fprintf(stderr, "%s", run.error.c_str());  // what the launcher found goes to the test's log
    return run;
}

struct ClosedOutputCase {
    const char* name;
    bool configured;  // settings for port 1 and model 525 in place
    std::string input;
    int code;
    std::string errorPart;  // on standard error
};

void PrintTo(const ClosedOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string NotWritten = "rttyoff: the final screen could not be written to standard output: Broken pipe\n";

const ClosedOutputCase ClosedOutputs[] = {
    // The commands are the run's work; a report nobody reads does not undo them.
    {"AConfiguredStationSendsTheCommands", true, "", 0, NotWritten},
    {"AScriptAnswersTheFirstRun", false, "c0\n535\n16\n", 0, NotWritten},
    {"InputEndingAtTheFirstQuestion", false, "", BreakExitCode,
     "rttyoff: standard input ended while the program was waiting for a key\n"},
};

class ClosedOutputTest : public ExitStateTest, public ::testing::WithParamInterface<ClosedOutputCase> {};

TEST_P(ClosedOutputTest, NeitherCrashesNorLosesThePort)
{
    const ClosedOutputCase& c = GetParam();
    if (c.configured) {
        directory.WriteFile("@MONITOR.DAT", "C");
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 525));
    }
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    const termios deviceBefore = side.Modes();

    const ClosedOutputRun run = RunIntoAClosedPipe(directory.Path().string(), Environment(receiver.DeviceName()), c.input);
    ASSERT_TRUE(run.code.has_value()) << "ended by signal " << run.signal << "\n" << run.error;
    EXPECT_EQ(*run.code, c.code);
    EXPECT_NE(run.error.find(c.errorPart), std::string::npos) << run.error;
    if (!c.configured && c.code == 0) {
        EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
        EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), SettingsRecord(0, 535).substr(0, 4));
    } else if (!c.configured) {
        EXPECT_EQ(directory.Entries(), std::vector<std::string>{}) << "no @MONITOR.DAT is left behind";
    }
    if (!c.configured) {
        receiver.Stop();
        EXPECT_TRUE(receiver.Bytes().empty());
        return;
    }
    ASSERT_TRUE(receiver.WaitForClose());
    EXPECT_EQ(receiver.Bytes(), Commands525);
    ExpectDeviceGivenBack(receiver, side, deviceBefore);
}

INSTANTIATE_TEST_SUITE_P(Runs, ClosedOutputTest, ::testing::ValuesIn(ClosedOutputs),
                         CaseName<ClosedOutputCase>);

}  // namespace
}  // namespace e2e

// The run as a job of a shell with job control: stopped at a prompt, the
// shell's own commands run in the terminal meanwhile, and the job brought
// back with fg goes on where it stood.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <csignal>

#include "testing/exit_state_checks.h"

namespace e2e {
namespace {

// How the job is stopped.
enum class Stop {
    Request,             // SIGTSTP, which the program may act on first
    RequestWhileDrawing, // SIGTSTP while the program waits to draw a typed key
    Signal,              // SIGSTOP, which it cannot
};

struct StopCase {
    const char* name;
    Stop stop;
    int columns;
    int rows;
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

const StopCase Stops[] = {
    {"StopRequest", Stop::Request, 80, 25},
    // Taller than the screen: the shell must get the whole window to scroll in.
    {"StopRequestInATallWindow", Stop::Request, 100, 150},
    // The terminal holds the program's output (as after Ctrl-S), so the
    // request comes while it is in the middle of a picture.
    {"StopRequestWhileTheScreenIsDrawn", Stop::RequestWhileDrawing, 80, 25},
    {"StopSignal", Stop::Signal, 80, 25},
};

// What the shell prints while the job is stopped: more lines than any window has.
constexpr const char* ShellOutputLast = "200";

// The session ends the shell only: a job a failed case left stopped goes too.
struct JobCleanup {
    pid_t job;
    ~JobCleanup()
    {
        if (::testing::Test::HasFailure())
            kill(job, SIGKILL);
    }
};

class JobControlTest : public ExitStateTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // Tells the shell to bring the job back; false while the shell is not yet listening.
    bool BringBack() const
    {
        const int fd = open(resume_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool told = write(fd, "\n", 1) == 1;
        close(fd);
        return told;
    }

    std::string resume_;
};

TEST_P(JobControlTest, AStoppedJobLeavesTheTerminalToTheShellAndGoesOnWhereItStood)
{
    const StopCase& c = GetParam();
    const bool request = c.stop != Stop::Signal;
    if (request && term_harness::UnderLauncher())
        GTEST_SKIP() << "valgrind does not stop a program that raises SIGTSTP at its default";
    directory.WriteFile("@MONITOR.DAT", "C");
    resume_ = (directory.Path() / "resume").string();
    ASSERT_EQ(mkfifo(resume_.c_str(), 0600), 0);

    // bash keeps job control on the terminal of its standard error, which
    // the harness makes a pipe of its own: the shell gets the terminal there.
    // A test launcher (a memory checker) goes on the program, the job.
    term_harness::LaunchOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "job=$1; shift; exec /bin/bash -mc \"$job\" bash \"$@\" 2>&1", "sh",
                         "\"$@\"; seq 1 200; read -r _ < resume; fg"};
    for (const std::string& word : term_harness::Launcher())
        options.arguments.push_back(word);
    options.arguments.push_back(RTTYOFF_BINARY);
    options.environment = Environment("/dev/rttyoff-test-no-com1");
    options.environment.push_back("PATH=/usr/bin:/bin");
    options.workingDirectory = directory.Path().string();
    options.columns = c.columns;
    options.rows = c.rows;
    term_harness::TerminalSession session(options);
    ASSERT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText() << session.StandardError();
    std::optional<pid_t> program;
    ASSERT_TRUE(session.WaitFor([&] { return (program = ChildOf(session.ProcessId())).has_value(); }));
    const JobCleanup cleanup{*program};

    if (c.stop == Stop::RequestWhileDrawing) {
        session.HoldOutput(true);
        session.TypeText("0");
        const bool waits = session.WaitFor([&] {
            return WaitsToWrite(*program) || BlockedInSystemCall(*program) == SYS_write;
        });
        ASSERT_TRUE(waits) << "the program does not wait to draw the key";
        kill(*program, SIGTSTP);
        session.HoldOutput(false);
    } else {
        kill(*program, request ? SIGTSTP : SIGSTOP);
    }
    // Given back, the terminal takes the shell's lines as the shell's own:
    // they fill the window and scroll it, the last one ends right above the
    // window's last row, where the cursor waits. Kept by a program that
    // could not give it back, it shows them over the picture somehow.
    const bool shellRan = session.WaitFor([&] {
        if (ProcessState(*program) != 'T')
            return false;
        if (c.stop == Stop::Signal)
            return session.ScreenText().find(ShellOutputLast) != std::string::npos;
        return session.RowText(c.rows - 1) == ShellOutputLast && session.Cursor() == term_harness::Position{1, c.rows};
    });
    ASSERT_TRUE(shellRan) << "state " << ProcessState(*program).value_or('?') << ", cursor row "
                          << session.Cursor().row << "\n" << session.ScreenText();
    if (request) {
        // Given back before it stopped: the shell's modes and screen.
        EXPECT_TRUE(SameModes(FreshTerminalModes(), session.Modes())) << "the terminal's modes while stopped";
        EXPECT_FALSE(session.AlternateScreen());
        EXPECT_TRUE(session.CursorVisible());
    }

    ASSERT_TRUE(session.WaitFor([&] { return BringBack(); })) << "the shell does not wait for the word";
    // The whole picture again, on the program's screen, whatever the shell
    // wrote meanwhile; with the key typed before the stop, if one was.
    const bool typed = c.stop == Stop::RequestWhileDrawing;
    const bool whole = session.WaitFor([&] {
        return session.AlternateScreen() && session.RowText(1) == HeadingText &&
               session.RowText(11) == PortPrompt + (typed ? std::string("[0    ]") : EmptyField) &&
               session.RowText(c.rows - 1).empty() && session.Cursor() == term_harness::Position{typed ? 72 : 71, 11};
    });
    EXPECT_TRUE(whole) << session.ScreenText();
    if (typed)
        session.PressKey(VTERM_KEY_ENTER);
    else
        Answer(session, "0");
    ASSERT_TRUE(session.WaitForText(12, ModelQuestion)) << session.ScreenText();
    Answer(session, "535");
    ASSERT_TRUE(session.WaitForText(18, HourPrompt + EmptyField)) << session.ScreenText();
    Answer(session, "16");
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << session.ScreenText();
    EXPECT_EQ(status->code, 0) << "ended by signal " << status->signal << "\n" << session.StandardError();
    // A job stopped where it could not give the terminal back leaves the
    // shell to take the modes it found for its own, and set them again once
    // the job is done.
    if (request) {
        EXPECT_TRUE(SameModes(FreshTerminalModes(), session.Modes())) << "the terminal's modes after the run";
    }
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), SettingsRecord(0, 535).substr(0, 4));
}

std::string StopCaseName(const ::testing::TestParamInfo<StopCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Stops, JobControlTest, ::testing::ValuesIn(Stops), StopCaseName);

}  // namespace
}  // namespace e2e

#pragma once

// Support for tests of the real rttyoff binary: a scratch working directory
// for its files, a pretend receiver on a pseudo-terminal wired as COM1, and
// the program in a terminal read by libvterm (or with plain pipes).

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "testing/test_receiver.h"
#include "testing/scratch_directory.h"
#include "tools/term_harness/terminal_session.h"

namespace e2e {

// The program's screen texts as rows of the terminal show them (trailing
// blanks removed).
inline constexpr const char* HeadingText = "System could not find Config.dat file.  Please answer these questions";
inline constexpr const char* MonitorQuestion = "To use color in this program, type 'C' otherwise hit ENTER";
inline constexpr const char* PortPrompt = "Enter your com port (eg 1 for COM1:, 0 for demo): number <ESC> quits:";
inline constexpr const char* ModelQuestion = "Enter receiver type (525 or 535):";
inline constexpr const char* HourPrompt = "Enter the number <ESC> quits:";
inline const std::string EmptyField = "[     ]";
inline constexpr const char* Disabled = " RTTY Output mode disabled";
inline constexpr const char* Timeout = "<<<TIMEOUT>>>";
inline constexpr const char* NotTaken = "Receiver did not take the commands";
inline constexpr const char* PortFailure = "Com port failure";
// The exit status of a run that Ctrl-Break, or a signal or an ending that
// counts as one, ended.
inline constexpr int BreakExitCode = 255;
// What a demonstration run adds on standard error.
inline const std::string DemonstrationLine = "rttyoff: demonstration run (port 0): nothing was sent\n";

// Root ignores permission bits, so a denial is tried as the user nobody.
inline constexpr uid_t Nobody = 65534;
inline constexpr const char* SetPriv = "/usr/bin/setpriv";

// The words that run a program as nobody, in front of the program's own.
inline std::vector<std::string> AsNobody()
{
    return {SetPriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

// Whether nobody can run the binary where it was built, through setpriv.
inline bool NobodyCanRunTheProgram()
{
    return platform::testing::RunInChild([] {
               if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
                   return 1;
               return access(RTTYOFF_BINARY, X_OK) == 0 && access(SetPriv, X_OK) == 0 ? 0 : 1;
           }) == 0;
}

// PC colour numbers as a 16-colour terminal numbers them (blue and red swap places).
constexpr int TerminalColor(int pcColor)
{
    constexpr int Map[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    return Map[pcColor & 15];
}

// The hour of the clock in UTC, which the program sees as local time under TZ=UTC0.
inline int UtcHour()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return parts.tm_hour;
}

class ProgramTest : public ::testing::Test {
protected:
    // The environment the program gets: the terminal, the locale, the time
    // zone, and COM1 wired to `com1` (COM2 to nothing).
    std::vector<std::string> Environment(const std::string& com1) const
    {
        return {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TZ=UTC0",
                "RTTYOFF_COM1=" + com1, "RTTYOFF_COM2=/dev/rttyoff-test-no-com2"};
    }

    // The program in the station's directory, with that environment.
    term_harness::LaunchOptions Options(const std::string& com1) const
    {
        term_harness::LaunchOptions options;
        options.program = RTTYOFF_BINARY;
        options.environment = Environment(com1);
        options.workingDirectory = directory.Path().string();
        return options;
    }

    std::unique_ptr<term_harness::TerminalSession> Start(const std::string& com1 = "/dev/rttyoff-test-no-com1")
    {
        return std::make_unique<term_harness::TerminalSession>(Options(com1));
    }

    // Types `text` and then ENTER.
    static void Answer(term_harness::TerminalSession& session, std::string_view text)
    {
        session.TypeText(text);
        session.PressKey(VTERM_KEY_ENTER);
    }

    static void ExpectRow(term_harness::TerminalSession& session, int row, std::string_view text)
    {
        EXPECT_TRUE(session.WaitFor([&] { return session.RowText(row) == text; }))
            << "row " << row << " expected [" << text << "]\n" << session.ScreenText();
    }

    platform::testing::ScratchDirectory directory;
};

}  // namespace e2e

#pragma once

// A program run in a fresh pseudo-terminal whose output is read by libvterm,
// so a test sees the screen as a user's terminal shows it and types keys the
// way that terminal sends them.
//
//   term_harness::TerminalSession session({.program = path, .columns = 80, .rows = 25});
//   ASSERT_TRUE(session.WaitForText(25, "ready"));
//   session.PressKey(VTERM_KEY_UP);
//   ASSERT_TRUE(session.WaitFor([&] { return session.Cell(1, 3).character == U'X'; }));
//   session.PressKey(VTERM_KEY_ESCAPE);
//   auto status = session.WaitForExit();
//
// Positions are 1-based (column, row), as on the console. Every wait polls
// for its condition until a generous timeout; nothing sleeps for a fixed time.
// The program's standard error is a pipe of its own, kept for the test to read.
// Under RTTYOFF_TEST_LAUNCHER (launcher.h) the program is started under that
// command, and its whole standard error goes to the test's own at the end.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>
#include <vterm.h>

#include "tools/term_harness/launcher.h"

namespace term_harness {

inline constexpr std::chrono::milliseconds DefaultTimeout{15'000};

// The locale every session gets unless a test says otherwise.
inline const std::vector<std::string> DefaultEnvironment{
    "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};

struct LaunchOptions {
    std::string program;                  // path of the executable
    std::vector<std::string> arguments;   // after the program name
    int columns = 80;
    int rows = 25;
    // The program's whole environment, "NAME=value" each; nothing is inherited.
    std::vector<std::string> environment = DefaultEnvironment;
    std::string workingDirectory;         // empty: the test's own
    // When set, the environment also gets this variable naming the session's
    // own terminal device (its pseudo-terminal), known only once it is made.
    std::string terminalDeviceVariable;
    // The window size the pseudo-terminal reports to the program, when it is
    // not the screen's: a window too large for libvterm to hold, say. The
    // screen then shows the top-left `columns` x `rows` of what is drawn.
    int reportedColumns = 0;
    int reportedRows = 0;
};

// A palette index 0-255, or this for the terminal's default colour.
inline constexpr int DefaultColor = -1;

struct CellView {
    char32_t character = U' ';  // an empty cell reads as a blank
    int foreground = DefaultColor;
    int background = DefaultColor;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

struct Position {
    int column = 1;
    int row = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

struct ExitStatus {
    int code = -1;   // the exit code, when the program ended by itself
    int signal = 0;  // the signal that killed it, otherwise
};

class TerminalSession {
public:
    // Starts the program; throws std::runtime_error when it cannot.
    explicit TerminalSession(const LaunchOptions& options);
    // Kills the program if it still runs.
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Keys as the terminal encodes them, in the modes the program has set
    // (application cursor keys included).
    void PressKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
    void TypeCharacter(char32_t character, VTermModifier modifiers = VTERM_MOD_NONE);
    void TypeText(std::string_view utf8);
    // Bytes exactly as given, for what no key produces.
    void SendBytes(std::string_view bytes);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    CellView Cell(int column, int row) const;
    // The row's text as UTF-8, without trailing blanks.
    std::string RowText(int row) const;
    // Every row, one per line, for failure messages.
    std::string ScreenText() const;
    Position Cursor() const;
    bool CursorVisible() const { return cursorVisible_; }
    bool AlternateScreen() const { return alternateScreen_; }
    int BellCount() const { return bells_; }

    // Takes in what the program has written so far, without waiting.
    void Pump();
    // Pumps until `condition` holds; false when the timeout passes first.
    bool WaitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = DefaultTimeout);
    // Until `row` contains `text` (UTF-8).
    bool WaitForText(int row, std::string_view text,
                     std::chrono::milliseconds timeout = DefaultTimeout);

    // Resizes the terminal; the program gets SIGWINCH.
    void Resize(int columns, int rows);
    // Reports a new window size to the program (SIGWINCH) while the screen
    // keeps its size, as LaunchOptions::reportedColumns does.
    void ReportWindow(int columns, int rows);
    // Holds the program's output, as a terminal that has received Ctrl-S
    // with flow control on: its writes wait until the output is let go.
    void HoldOutput(bool held);
    void Signal(int signal);
    // Closes the terminal's side of the pseudo-terminal, as when the window
    // is closed or the line drops: the program's terminal hangs up.
    void HangUp();
    // The program's process, for looking at what it waits in.
    pid_t ProcessId() const { return child_; }
    // The session's terminal device, as the program names it (/dev/pts/N).
    const std::string& DeviceName() const { return deviceName_; }
    // The most memory the running program has held at once (VmHWM), in
    // kilobytes; nothing once it has ended.
    std::optional<long> PeakMemoryKilobytes() const;

    bool Running();
    // Waits for the program to end; its standard error is then complete.
    std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout = DefaultTimeout);
    // What the program wrote to standard error so far.
    const std::string& StandardError();
    // Every byte the program wrote to the terminal so far, as it came.
    const std::string& RawOutput();
    // The terminal's modes as the program left them; valid after it ended too.
    termios Modes() const;

private:
    static int OnTerminalProperty(VTermProp property, VTermValue* value, void* user);
    static int OnBell(void* user);
    static void OnTerminalOutput(const char* bytes, std::size_t length, void* user);
    void WriteToProgram(std::string_view bytes);
    bool ReadAvailable();
    bool Reap();
    void PollDescriptors(std::chrono::milliseconds timeout);

    int columns_;
    int rows_;
    std::string deviceName_;
    int master_ = -1;
    int slave_ = -1;  // held open so the modes can be read after the program ends
    int errorPipe_ = -1;
    pid_t child_ = -1;
    std::optional<ExitStatus> exitStatus_;
    std::string standardError_;
    std::string setAside_;  // output read while a key was being sent
    std::string rawOutput_;
    VTerm* terminal_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursorVisible_ = true;
    bool alternateScreen_ = false;
    int bells_ = 0;
};

}  // namespace term_harness

/*
 * Couples a program on a pseudo-terminal with libvterm. Output read from the master feeds the
 * emulated screen, and keys that libvterm encodes come back through a callback and are written to
 * the master. Nothing runs in the background: the screen, the raw output and standard error move
 * on only when something pumps, so Cell, RowText and Cursor show the state of the last pump. The
 * exit status can be collected from the kernel only once and is kept for later calls.
 */
#include "tools/term_harness/terminal_session.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/term_harness/pseudo_terminal.h"

namespace term_harness {
namespace {

using Clock = std::chrono::steady_clock;

// Conditions that no descriptor announces (the program's end) are looked at
// this often while waiting.
constexpr std::chrono::milliseconds PollSlice{10};

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Picks the length by the size of the code point, then puts six bits in each byte after the first.
// U+2502 takes three bytes: 0xE0 | 2, 0x80 | 0x14 and 0x80 | 0x02, which is E2 94 82.
void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

int ColorIndex(const VTermColor& color, bool foreground)
{
    // Asked first, because a default colour in libvterm still carries a concrete value besides its
    // default mark.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return DefaultColor;
    if (VTERM_COLOR_IS_INDEXED(&color))
        return color.indexed.idx;
    return DefaultColor;  // the programs under test use the palette only
}

}  // namespace

TerminalSession::TerminalSession(const LaunchOptions& options)
    : columns_(options.columns), rows_(options.rows)
{
    // Each dimension falls back on its own, so a test may report only a different width.
    const int reportedColumns = options.reportedColumns > 0 ? options.reportedColumns : columns_;
    const int reportedRows = options.reportedRows > 0 ? options.reportedRows : rows_;
    PseudoTerminal terminal = OpenPseudoTerminal(reportedColumns, reportedRows);
    master_ = terminal.master;
    deviceName_ = terminal.deviceName;
    // With the slave held open here, reads from the master do not fail with EIO once the program
    // has gone. O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
    slave_ = open(deviceName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        Fail("cannot open the pseudo-terminal's slave");

    std::vector<std::string> environment = options.environment;
    if (!options.terminalDeviceVariable.empty())
        environment.push_back(options.terminalDeviceVariable + "=" + deviceName_);
    const ExecPlan plan = MakeExecPlan(options.program, options.arguments, environment);
    const StartedProgram started = StartOnTerminal(terminal, plan, options.workingDirectory);
    child_ = started.pid;
    errorPipe_ = started.errorPipe;

    // The program may be writing already; its output waits in the pseudo-terminal until the first
    // pump, when libvterm is fully set up.
    terminal_ = vterm_new(rows_, columns_);
    vterm_set_utf8(terminal_, 1);
    vterm_output_set_callback(terminal_, &TerminalSession::OnTerminalOutput, this);
    screen_ = vterm_obtain_screen(terminal_);
    // Static because libvterm keeps the pointer, not a copy, and uses it as long as the screen
    // lives.
    static const VTermScreenCallbacks callbacks{
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &TerminalSession::OnTerminalProperty,
        .bell = &TerminalSession::OnBell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // The alternate buffer must exist before the program's output can switch to it.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

TerminalSession::~TerminalSession()
{
    // Once the child has been reaped its process number may belong to another process, so it must
    // not be killed then.
    if (child_ > 0 && !exitStatus_) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    // A launcher reports on the program's standard error, which the test
    // reads only in part; the whole of it goes to the test's own log.
    if (child_ > 0 && UnderLauncher()) {
        // The pipe is non-blocking, so the loop ends when it is empty even if a descendant of the
        // program still holds the writing end.
        std::array<char, 4096> buffer{};
        for (ssize_t count; errorPipe_ >= 0 && (count = read(errorPipe_, buffer.data(), buffer.size())) > 0;)
            standardError_.append(buffer.data(), static_cast<std::size_t>(count));
        std::fprintf(stderr, "%s", standardError_.c_str());
    }
    if (terminal_ != nullptr)
        vterm_free(terminal_);
    // A descriptor closed earlier, by HangUp or at the end of standard error, is -1 and is not
    // closed twice.
    for (int fd : {master_, slave_, errorPipe_}) {
        if (fd >= 0)
            close(fd);
    }
}

int TerminalSession::OnTerminalProperty(VTermProp property, VTermValue* value, void* user)
{
    auto* session = static_cast<TerminalSession*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE)
        session->cursorVisible_ = value->boolean != 0;
    else if (property == VTERM_PROP_ALTSCREEN)
        session->alternateScreen_ = value->boolean != 0;
    return 1;
}

int TerminalSession::OnBell(void* user)
{
    ++static_cast<TerminalSession*>(user)->bells_;
    return 1;
}

// Besides encoded keys this carries libvterm's replies to queries in the program's output, so it
// can also run inside vterm_input_write.
void TerminalSession::OnTerminalOutput(const char* bytes, std::size_t length, void* user)
{
    static_cast<TerminalSession*>(user)->WriteToProgram(std::string_view(bytes, length));
}

// Writes all of `bytes`, in parts if need be: when 4 of 10 bytes are taken, the loop goes on with
// the other 6. The deadline is set once for the whole and looked at only when a write takes
// nothing. After HangUp the write fails, and this throws.
void TerminalSession::WriteToProgram(std::string_view bytes)
{
    const auto deadline = Clock::now() + DefaultTimeout;
    while (!bytes.empty()) {
        const ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            Fail("cannot write to the pseudo-terminal");
        if (Clock::now() > deadline)
            throw std::runtime_error("the program does not read its terminal");
        // The input queue is full: keep taking the program's output meanwhile,
        // so neither side waits for the other for ever. It is put aside, not
        // fed to libvterm, which may be the caller (a key being encoded).
        pollfd ready{master_, POLLIN | POLLOUT, 0};
        poll(&ready, 1, static_cast<int>(PollSlice.count()));
        std::array<char, 4096> buffer{};
        const ssize_t count = read(master_, buffer.data(), buffer.size());
        if (count > 0)
            setAside_.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

// The encoding follows the modes libvterm has read so far. A mode change that the program has
// written but no pump has taken in does not count yet, so wait for a visible sign of it first. The
// bytes go out through OnTerminalOutput before this returns.
void TerminalSession::PressKey(VTermKey key, VTermModifier modifiers)
{
    vterm_keyboard_key(terminal_, key, modifiers);
}

void TerminalSession::TypeCharacter(char32_t character, VTermModifier modifiers)
{
    vterm_keyboard_unichar(terminal_, static_cast<std::uint32_t>(character), modifiers);
}

// Bypasses libvterm, so no modifiers or key modes apply.
void TerminalSession::TypeText(std::string_view utf8)
{
    WriteToProgram(utf8);
}

void TerminalSession::SendBytes(std::string_view bytes)
{
    WriteToProgram(bytes);
}

bool TerminalSession::ReadAvailable()
{
    // Output put aside during a write is older than anything still in the master, so it is fed
    // first; otherwise the screen would be drawn out of order.
    bool any = !setAside_.empty();
    if (any) {
        vterm_input_write(terminal_, setAside_.data(), setAside_.size());
        rawOutput_ += setAside_;
        setAside_.clear();
    }
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t count = read(master_, buffer.data(), buffer.size());
        // Ends the loop both when nothing is waiting and when the master has been closed by
        // HangUp.
        if (count <= 0)
            break;
        vterm_input_write(terminal_, buffer.data(), static_cast<std::size_t>(count));
        rawOutput_.append(buffer.data(), static_cast<std::size_t>(count));
        any = true;
    }
    if (errorPipe_ >= 0) {
        for (;;) {
            const ssize_t count = read(errorPipe_, buffer.data(), buffer.size());
            if (count > 0) {
                standardError_.append(buffer.data(), static_cast<std::size_t>(count));
                any = true;
                continue;
            }
            // Zero means that every writer has gone. The -1 records this for WaitForExit and keeps
            // PollDescriptors from waking at once on the ended pipe.
            if (count == 0) {
                close(errorPipe_);
                errorPipe_ = -1;
            }
            break;
        }
    }
    return any;
}

void TerminalSession::Pump()
{
    ReadAvailable();
}

void TerminalSession::PollDescriptors(std::chrono::milliseconds timeout)
{
    // The error pipe comes second so that a count of 1 leaves it out. A master of -1 is ignored by
    // poll, which then waits for the rest.
    std::array<pollfd, 2> ready{pollfd{master_, POLLIN, 0}, pollfd{errorPipe_, POLLIN, 0}};
    poll(ready.data(), errorPipe_ >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
}

// The condition is tested after each pump and before the time is looked at, so it is tested at
// least once even with a timeout of zero, and once more after the last wait. With 25 ms and a
// silent program the waits are about 10, 10 and 5 ms. The condition may run many times.
bool TerminalSession::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Pump();
        if (condition())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        PollDescriptors(std::min(left, PollSlice));
    }
}

// RowText drops trailing blanks, so a `text` that ends in a space is found only if something
// follows it in the row.
bool TerminalSession::WaitForText(int row, std::string_view text, std::chrono::milliseconds timeout)
{
    return WaitFor([&] { return RowText(row).find(text) != std::string::npos; }, timeout);
}

CellView TerminalSession::Cell(int column, int row) const
{
    VTermScreenCell cell{};
    CellView view;
    // libvterm counts from 0 and takes the row first: column 3, row 1 becomes {0, 2}. A position
    // outside the screen gives the blank default view.
    if (vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) == 0)
        return view;
    // Only the first code point is kept; combining marks in the same cell are left out.
    if (cell.chars[0] != 0)
        view.character = cell.chars[0];
    view.foreground = ColorIndex(cell.fg, true);
    view.background = ColorIndex(cell.bg, false);
    view.bold = cell.attrs.bold != 0;
    view.blink = cell.attrs.blink != 0;
    view.reverse = cell.attrs.reverse != 0;
    return view;
}

std::string TerminalSession::RowText(int row) const
{
    std::u32string characters;
    for (int column = 1; column <= columns_; ++column)
        characters.push_back(Cell(column, row).character);
    // Blanks the program wrote and cells it never touched look the same here, so both go, whatever
    // their colours.
    while (!characters.empty() && characters.back() == U' ')
        characters.pop_back();
    std::string text;
    for (char32_t character : characters)
        AppendUtf8(text, character);
    return text;
}

std::string TerminalSession::ScreenText() const
{
    std::string text;
    for (int row = 1; row <= rows_; ++row)
        text += RowText(row) + "\n";
    return text;
}

Position TerminalSession::Cursor() const
{
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
    return Position{position.col + 1, position.row + 1};
}

void TerminalSession::Resize(int columns, int rows)
{
    Pump();  // what was written for the old size is read at the old size
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(terminal_, rows_, columns_);
    const winsize size{static_cast<unsigned short>(rows_), static_cast<unsigned short>(columns_), 0, 0};
    // The kernel sends SIGWINCH only when the size differs from the one set before, so repeating a
    // size does not wake the program.
    ioctl(master_, TIOCSWINSZ, &size);
}

// Leaves columns_, rows_ and libvterm alone, so Cell and RowText go on with the old size.
void TerminalSession::ReportWindow(int columns, int rows)
{
    Pump();
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalSession::HoldOutput(bool held)
{
    tcflow(slave_, held ? TCOOFF : TCOON);
}

void TerminalSession::Signal(int signal)
{
    // Running reaps an ended program first, so the signal cannot reach a stranger that was given
    // its process number.
    if (Running())
        kill(child_, signal);
}

void TerminalSession::HangUp()
{
    Pump();  // the screen keeps what was written before the hang-up
    if (master_ >= 0)
        close(master_);
    // Later pumps still read standard error, while writing to the program throws.
    master_ = -1;
}

// Does not block. An exit with 3 is kept as code 3 and signal 0; a death by SIGKILL as code -1 and
// signal 9.
bool TerminalSession::Reap()
{
    if (exitStatus_)
        return true;
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) != child_)
        return false;
    ExitStatus ended;
    if (WIFEXITED(status))
        ended.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        ended.signal = WTERMSIG(status);
    exitStatus_ = ended;
    return true;
}

std::optional<long> TerminalSession::PeakMemoryKilobytes() const
{
    return PeakResidentKibibytes(child_);
}

bool TerminalSession::Running()
{
    return !Reap();
}

// Each of the two waits gets the full timeout, so the default can take about 30 seconds in all.
// The second also pumps after the reaping, which brings in what the program wrote just before it
// ended. If a descendant keeps standard error open, that wait runs out and the status is returned
// all the same.
std::optional<ExitStatus> TerminalSession::WaitForExit(std::chrono::milliseconds timeout)
{
    if (!WaitFor([this] { return Reap(); }, timeout))
        return std::nullopt;
    // The pipe ends when the last writer has gone, so standard error is whole.
    WaitFor([this] { return errorPipe_ < 0; }, timeout);
    return exitStatus_;
}

// The reference is to the session's own string, which later pumps extend; copy it to compare
// before and after.
const std::string& TerminalSession::StandardError()
{
    Pump();
    return standardError_;
}

const std::string& TerminalSession::RawOutput()
{
    Pump();
    return rawOutput_;
}

termios TerminalSession::Modes() const
{
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
}

}  // namespace term_harness

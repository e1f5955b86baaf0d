#include "platform/terminal_console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <deque>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/break_signal.h"
#include "platform/runtime.h"
#include "platform/terminal_colours.h"
#include "platform/terminal_final_screen.h"
#include "platform/terminal_glyphs.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_type.h"

namespace platform {
namespace {

constexpr int EscapeDelayMilliseconds = 50;  // a lone ESC counts as ESC after this
constexpr char32_t Escape = 27;
constexpr const char* FallbackTerminal = "vt100";

// SIGWINCH, noted for the next look at the keys or the next picture.
struct ResizeSignal {
    volatile std::sig_atomic_t pending = 0;
    volatile std::sig_atomic_t wakeDescriptor = -1;
};
ResizeSignal resizeSignal;

void OnResizeSignal(int)
{
    const int savedErrno = errno;
    resizeSignal.pending = 1;
    if (resizeSignal.wakeDescriptor >= 0) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = write(resizeSignal.wakeDescriptor, &wake, 1);
    }
    errno = savedErrno;
}

// A terminal that has hung up (its window closed, its line dropped) reports
// it on every descriptor open on it. SIGHUP reaches only the process that
// controls the terminal; any other sees this, and reads that end at once.
bool HungUp(int fd)
{
    pollfd end{fd, 0, 0};
    return poll(&end, 1, 0) > 0 && (end.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

struct TerminalConsole::State {
    SCREEN* terminal = nullptr;
    bool keysFromTerminal = false;
    bool closed = false;
    GlyphTable glyphs{};
    AppearanceTable appearances{};
    TerminalKeyMap keys;
    std::deque<RawKey> pending;  // decoded keys that did not fit the buffer yet
    TextScreen shown;
    bool anythingShown = false;
    int wakeRead = -1;
    int wakeWrite = -1;
    int waitDescriptor = -1;
    struct sigaction previousResizeAction {};
    bool resizeHandlerInstalled = false;
    bool hungUp = false;

    void Start();
    void WatchResizes();
    void StopWatchingResizes();
    bool TakeResize();
    void FollowResize();
    void Draw(const TextScreen& screen);
    bool ReadKey();
    void Deliver(int kind, wint_t code);
    void NoticeHangUp();
};

void TerminalConsole::State::Start()
{
    std::fflush(stdout);
    use_tioctl(TRUE);  // the window's real size wins over LINES and COLUMNS
    // Asked first: a newterm that fails keeps memory it never gives back.
    const bool known = TerminalTypeKnown();
    if (known)
        terminal = newterm(nullptr, stdout, stdin);
    if (terminal == nullptr) {
        const char* type = std::getenv("TERM");
        const std::string named = (type != nullptr && *type != '\0')
                                      ? std::string("terminal type \"") + type + "\" is unknown"
                                      : std::string("TERM is not set");
        DeferDiagnostic("rttyoff: " + named + "; drew the screen for a " + FallbackTerminal);
        terminal = newterm(FallbackTerminal, stdout, stdin);
    }
    if (terminal == nullptr)
        throw std::runtime_error("rttyoff: cannot start the terminal");
    set_term(terminal);
    // cbreak, not raw: Ctrl+C must stay SIGINT, the PC's Ctrl-Break.
    cbreak();
    noecho();
    nonl();  // Enter reads as CR, 13, as on the PC
    intrflush(stdscr, FALSE);
    keypad(stdscr, keysFromTerminal ? TRUE : FALSE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscapeDelayMilliseconds);
    typeahead(-1);  // every picture is drawn whole, keys or not
}

void TerminalConsole::State::WatchResizes()
{
    std::array<int, 2> wake{};
    if (pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wakeRead = wake[0];
    wakeWrite = wake[1];
    resizeSignal.wakeDescriptor = wakeWrite;
    // Our own handler in place of ncurses' own, so that a resize also wakes
    // a wait for keys: the wait descriptor watches the keys and the signal.
    struct sigaction action {};
    action.sa_handler = OnResizeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    resizeHandlerInstalled = sigaction(SIGWINCH, &action, &previousResizeAction) == 0;

    if (!keysFromTerminal)
        return;
    waitDescriptor = epoll_create1(EPOLL_CLOEXEC);
    if (waitDescriptor < 0)
        return;
    for (int fd : {STDIN_FILENO, wakeRead}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(waitDescriptor, EPOLL_CTL_ADD, fd, &event);
    }
}

void TerminalConsole::State::StopWatchingResizes()
{
    if (resizeHandlerInstalled)
        sigaction(SIGWINCH, &previousResizeAction, nullptr);
    resizeHandlerInstalled = false;
    resizeSignal.wakeDescriptor = -1;
}

bool TerminalConsole::State::TakeResize()
{
    if (wakeRead >= 0) {
        std::array<char, 64> drained{};
        while (read(wakeRead, drained.data(), drained.size()) > 0) {
        }
    }
    if (resizeSignal.pending == 0)
        return false;
    resizeSignal.pending = 0;
    return true;
}

void TerminalConsole::State::FollowResize()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    // What the terminal kept of the picture through the resize (cut, reflowed
    // or nothing, and for several resizes in a row only the last size seen
    // here) is unknown: the next picture is drawn whole.
    clearok(curscr, TRUE);
    if (anythingShown)
        Draw(shown);
}

// A terminal gone ends the run as its hang-up signal does.
void TerminalConsole::State::NoticeHangUp()
{
    if (hungUp || !(HungUp(STDOUT_FILENO) || (keysFromTerminal && HungUp(STDIN_FILENO))))
        return;
    hungUp = true;
    DeferDiagnostic("rttyoff: the terminal hung up");
    RequestBreak();
}

void TerminalConsole::State::Draw(const TextScreen& screen)
{
    const int shownRows = std::min(LINES, ScreenRows);
    const int shownColumns = std::min(COLS, ScreenColumns);
    for (int row = 1; row <= shownRows; ++row) {
        for (int column = 1; column <= shownColumns; ++column) {
            const Cell& cell = screen.At(column, row);
            const Appearance& appearance = appearances[cell.attribute];
            const std::array<wchar_t, 2> text{
                appearance.hidden ? L' ' : glyphs[cell.character], L'\0'};
            cchar_t drawn{};
            setcchar(&drawn, text.data(), appearance.attributes, appearance.pair, nullptr);
            // The bottom-right cell of a window of exactly this size reports
            // an error because the cursor cannot move on, yet it is drawn.
            mvadd_wch(row - 1, column - 1, &drawn);
        }
    }
    const int cursorRow = screen.CursorRow();
    const int cursorColumn = screen.CursorColumn();
    if (cursorRow <= LINES && cursorColumn <= COLS) {
        move(cursorRow - 1, cursorColumn - 1);
        curs_set(1);
    } else {
        curs_set(0);  // off the window: better none than one in the wrong place
    }
    wnoutrefresh(stdscr);
    doupdate();
}

bool TerminalConsole::State::ReadKey()
{
    wint_t code = 0;
    int kind = wget_wch(stdscr, &code);
    if (kind == ERR)
        return false;
    // ESC with a character right behind it is how terminals send Alt with
    // that key; a lone ESC is ESC once the escape delay has passed.
    while (kind == OK && code == Escape) {
        wint_t next = 0;
        const int nextKind = wget_wch(stdscr, &next);
        if (nextKind == OK) {
            if (const auto alt = AltKey(static_cast<char32_t>(next))) {
                pending.push_back(*alt);
                return true;
            }
        }
        pending.push_back(RawKey::Ordinary(static_cast<std::uint8_t>(Escape)));
        if (nextKind == ERR)
            return true;
        kind = nextKind;
        code = next;
    }
    Deliver(kind, code);
    return true;
}

void TerminalConsole::State::Deliver(int kind, wint_t code)
{
    if (kind == KEY_CODE_YES) {
        if (code == KEY_RESIZE) {
            if (anythingShown)
                Draw(shown);
            return;
        }
        if (const auto key = keys.Find(static_cast<int>(code)))
            pending.push_back(*key);
        return;
    }
    if (const auto key = CharacterKey(static_cast<char32_t>(code)))
        pending.push_back(*key);
}

TerminalConsole::TerminalConsole(bool keysFromTerminal) : state_(std::make_unique<State>())
{
    state_->keysFromTerminal = keysFromTerminal;
    state_->Start();
    state_->glyphs = TerminalGlyphs(std::string(nl_langinfo(CODESET)) == "UTF-8");
    state_->appearances = SetUpColours();
    if (keysFromTerminal)
        state_->keys = TerminalKeyMap::ForCurrentTerminal();
    state_->WatchResizes();
}

TerminalConsole::~TerminalConsole()
{
    if (!state_->closed) {
        state_->StopWatchingResizes();
        endwin();
    }
    delscreen(state_->terminal);
    for (int fd : {state_->wakeRead, state_->wakeWrite, state_->waitDescriptor}) {
        if (fd >= 0)
            close(fd);
    }
}

void TerminalConsole::Show(const TextScreen& screen)
{
    if (state_->closed)
        return;
    state_->shown = screen;
    state_->anythingShown = true;
    if (state_->TakeResize())
        state_->FollowResize();
    else
        state_->Draw(screen);
    state_->NoticeHangUp();
}

void TerminalConsole::Bell()
{
    if (!state_->closed)
        beep();
}

void TerminalConsole::Close(const TextScreen& screen)
{
    if (state_->closed)
        return;
    state_->closed = true;
    state_->StopWatchingResizes();
    endwin();  // the terminal's own modes, cursor and colours again
    PrintFinalScreen(screen, state_->glyphs, state_->appearances);
}

bool TerminalConsole::Poll(KeyBuffer& buffer, bool)
{
    if (state_->closed || !state_->keysFromTerminal)
        return true;
    if (state_->TakeResize())
        state_->FollowResize();
    while (!buffer.Full()) {
        if (state_->pending.empty() && !state_->ReadKey())
            break;
        if (!state_->pending.empty()) {
            buffer.Push(state_->pending.front());
            state_->pending.pop_front();
        }
    }
    return true;
}

int TerminalConsole::WaitDescriptor() const
{
    if (!state_->keysFromTerminal)
        return -1;
    return state_->waitDescriptor >= 0 ? state_->waitDescriptor : STDIN_FILENO;
}

}  // namespace platform

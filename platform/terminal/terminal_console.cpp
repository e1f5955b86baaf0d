#include "platform/terminal/terminal_console.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <langinfo.h>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/console/control_characters.h"
#include "platform/host/posix/hang_up.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/runtime.h"
#include "platform/terminal/terminal_colors.h"
#include "platform/terminal/terminal_final_screen.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_scroll_region.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_type.h"
#include "platform/terminal/terminal_window.h"

namespace platform {
namespace {

constexpr int EscapeDelayMilliseconds = 50;  // a lone ESC counts as ESC after this
constexpr const char* FallbackTerminal = "vt100";
// Where ncurses reports no size; its own last resort too.
constexpr WindowSize UnreportedWindow{24, 80};
// Reads per look at the keys: a terminal that never stops sending cannot hold the program.
constexpr int MaxReadsPerPoll = 4096;

// What the terminal sent next: a character of the locale, a key ncurses
// decoded (a cursor key, say), or bytes that make no character.
struct TerminalInput {
    enum class Kind : std::uint8_t { Nothing, Character, KeyCode, NotACharacter };
    Kind kind = Kind::Nothing;
    wint_t code = 0;
};

bool IsCharacter(const TerminalInput& input, wint_t character)
{
    return input.kind == TerminalInput::Kind::Character && input.code == character;
}

// Whether the terminal has sent more within `milliseconds`.
bool InputWithin(int milliseconds)
{
    pollfd keys{STDIN_FILENO, POLLIN, 0};
    return poll(&keys, 1, milliseconds) > 0;
}

int EnvironmentNumber(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
}

// What is wrong with TERM when terminfo does not know the terminal's type.
std::string UnknownTypeProblem()
{
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0')
        return "TERM is not set";
    return std::string("terminal type \"") + type + "\" (TERM) is unknown";
}

// The window as the terminal reports it; else as LINES and COLUMNS say, else
// ncurses' own last resort.
WindowSize ReportedWindow()
{
    if (const auto measured = MeasureWindow(STDOUT_FILENO))
        return *measured;
    const int rows = EnvironmentNumber("LINES");
    const int columns = EnvironmentNumber("COLUMNS");
    return WindowSize{rows > 0 ? rows : UnreportedWindow.rows, columns > 0 ? columns : UnreportedWindow.columns};
}

// LINES and COLUMNS set to `size` while it lives, the values found put back
// after. ncurses, told to take them over the window's own report, sizes its
// screens from them.
class SizeVariables {
public:
    explicit SizeVariables(WindowSize size) : lines_(Find("LINES")), columns_(Find("COLUMNS"))
    {
        setenv("LINES", std::to_string(size.rows).c_str(), 1);
        setenv("COLUMNS", std::to_string(size.columns).c_str(), 1);
    }
    ~SizeVariables()
    {
        Restore("LINES", lines_);
        Restore("COLUMNS", columns_);
    }
    SizeVariables(const SizeVariables&) = delete;
    SizeVariables& operator=(const SizeVariables&) = delete;

private:
    static std::optional<std::string> Find(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> lines_;
    std::optional<std::string> columns_;
};

}  // namespace

struct TerminalConsole::State {
    SCREEN* terminal = nullptr;
    bool keysFromTerminal = false;
    bool closed = false;
    GlyphTable glyphs{};
    AppearanceTable appearances{};
    ColorPairs pairs;
    TerminalKeyMap keys;
    // Everything the terminal has sent is read at each look, so that a
    // Ctrl+C behind other keys acts at once; the keys wait here for room in
    // the BIOS buffer (a line pasted into the model question, say). More
    // are dropped, as a full buffer drops them.
    KeyRing<1024> pending;
    CharacterDecoder characters;
    std::optional<int> readAgain;  // a byte that cut a character short, to be read afresh
    TextScreen shown;
    bool anythingShown = false;
    // What curses' window holds of the picture, so that only what changed
    // is put there again; and where its cursor was left.
    TextScreen drawn;
    bool drawnWhole = false;
    int drawnCursorRow = 0;
    int drawnCursorColumn = 0;
    WindowSize window = UnreportedWindow;  // as the terminal last reported it
    WindowSize told = UnreportedWindow;    // as ncurses knows it
    TerminalSignals signals;  // made first: it notes the signals as the process had them
    bool hungUp = false;

    bool Start(std::string& failure);
    bool Attend();
    void FollowWindow();
    void Stop();
    void GiveBack();
    void Draw(const TextScreen& screen);
    void DrawRun(const TextScreen& screen, int row, int first, int last);
    void DrawWhole(const TextScreen& screen);
    bool ReadKey();
    TerminalInput NextInput();
    void Deliver(const TerminalInput& input);
    void NoticeHangUp();
};

bool TerminalConsole::State::Start(std::string& failure)
{
    std::fflush(stdout);
    window = ReportedWindow();
    told = ToldSize(window);
    // Asked first: a newterm that fails for want of the type keeps memory it
    // never gives back. With no terminfo at all the fallback has no
    // description either.
    const bool known = TerminalTypeKnown();
    if (!known && !TerminalTypeKnown(FallbackTerminal)) {
        failure = UnknownTypeProblem() + ", and terminfo has no " + FallbackTerminal + " either";
        return false;
    }
    {
        const SizeVariables size(told);
        use_env(TRUE);
        use_tioctl(FALSE);  // LINES and COLUMNS win over the window's report
        terminal = newterm(known ? nullptr : FallbackTerminal, stdout, stdin);
    }
    if (terminal == nullptr) {
        failure = "ncurses cannot start in a window of " + std::to_string(window.columns) + "x" +
                  std::to_string(window.rows);
        return false;
    }
    if (!known)
        DeferDiagnostic("rttyoff: " + UnknownTypeProblem() + "; drew the screen for a " + FallbackTerminal);
    set_term(terminal);
    // Raw, as the PC keyboard: no key makes a signal or holds the output.
    raw();
    noecho();
    nonl();  // Enter reads as CR, 13, as on the PC
    intrflush(stdscr, FALSE);
    keypad(stdscr, keysFromTerminal ? TRUE : FALSE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscapeDelayMilliseconds);
    typeahead(-1);  // every picture is drawn whole, keys or not
    // The empty window curses starts with is not to be put on the terminal
    // by the first look at the keys (wget_wch refreshes a window that
    // changed): the first picture is drawn whole over the cleared screen.
    untouchwin(stdscr);
    return true;
}

// What the signals asked for since the last look; true when it drew the picture.
bool TerminalConsole::State::Attend()
{
    // Also in the pause, which wakes on the keys: a terminal gone wakes it at once.
    NoticeHangUp();
    const NotedSignals noted = signals.Take();
    if (noted.stopRequested) {
        Stop();
        return anythingShown;
    }
    // Stopped by a signal that cannot be caught: the modes may be the shell's.
    if (noted.continued)
        reset_prog_mode();
    if (noted.resized || noted.continued) {
        FollowWindow();
        return anythingShown;
    }
    return false;
}

void TerminalConsole::State::FollowWindow()
{
    if (const auto measured = MeasureWindow(STDOUT_FILENO))
        window = *measured;
    told = ToldSize(window);
    resizeterm(told.rows, told.columns);
    // Given back, ncurses sets the region itself as it takes the terminal
    // again. The whole picture drawn next places the cursor anew.
    if (!isendwin())
        SetScrollRegion(told.rows, CursorAfterwards::Anywhere);
    // What the terminal kept of the picture through the resize (cut, reflowed
    // or nothing, and for several resizes in a row only the last size seen
    // here) is unknown: the next picture is drawn whole.
    clearok(curscr, TRUE);
    drawnWhole = false;
    if (anythingShown)
        Draw(shown);
    else
        doupdate();
}

// As SIGTSTP's default action, with the terminal given back first and taken
// again once the job is continued. The modes the shell has then are the ones
// given back at the end, as ncurses keeps them.
void TerminalConsole::State::Stop()
{
    GiveBack();
    TerminalSignals::StopHere();
    def_shell_mode();
    signals.Take();  // the continue, and a resize while stopped: the window is measured anew
    FollowWindow();
}

// The terminal's own modes, cursor, colours and screen again, and its whole
// window to scroll in.
void TerminalConsole::State::GiveBack()
{
    endwin();
    if (const auto measured = MeasureWindow(STDOUT_FILENO))
        window = *measured;
    if (told.rows < window.rows)
        SetScrollRegion(window.rows, CursorAfterwards::Kept);
}

// A terminal gone ends the run as its hang-up signal does. SIGHUP reaches
// only the process that controls the terminal; any other sees the hang-up
// on its descriptors, and reads that end at once.
void TerminalConsole::State::NoticeHangUp()
{
    if (hungUp || !(HungUp(STDOUT_FILENO) || (keysFromTerminal && HungUp(STDIN_FILENO))))
        return;
    hungUp = true;
    DeferDiagnostic("rttyoff: the terminal hung up");
    RequestBreak();
}

// The cells `first` to `last` of `row` (1-based), put into curses' window
// as one run: nothing of the window moves, wraps or scrolls for it.
void TerminalConsole::State::DrawRun(const TextScreen& screen, int row, int first, int last)
{
    std::array<cchar_t, ScreenColumns> run{};
    // Cells in a row mostly repeat the one before: its curses cell is kept.
    Cell previous{};
    bool havePrevious = false;
    for (int column = first; column <= last; ++column) {
        const Cell& cell = screen.At(column, row);
        cchar_t& drawnCell = run[static_cast<std::size_t>(column - first)];
        if (havePrevious && cell == previous) {
            drawnCell = run[static_cast<std::size_t>(column - first - 1)];
            continue;
        }
        const Appearance& appearance = appearances[cell.attribute];
        pairs.Prepare(appearance);
        const std::array<wchar_t, 2> text{appearance.hidden ? L' ' : glyphs[cell.character], L'\0'};
        setcchar(&drawnCell, text.data(), appearance.attributes, appearance.pair, nullptr);
        previous = cell;
        havePrevious = true;
    }
    mvadd_wchnstr(row - 1, first - 1, run.data(), last - first + 1);
}

// Everything around the picture: the window's parts beyond 80 x 25 and the
// notice of a window too small, drawn whenever the picture is drawn whole.
void TerminalConsole::State::DrawWhole(const TextScreen& screen)
{
    const std::string notice = TooSmallNotice(window);
    const int noticeRow = notice.empty() ? 0 : std::min(LINES, ScreenRows + 1);
    const int shownRows = std::min(LINES, ScreenRows);
    const int shownColumns = std::min(COLS, ScreenColumns);
    // Around the picture the window is blank in the PC's normal colours.
    const Appearance& normal = appearances[DefaultAttribute];
    pairs.Prepare(normal);
    cchar_t blank{};
    setcchar(&blank, L" ", A_NORMAL, normal.pair, nullptr);
    wbkgrndset(stdscr, &blank);
    for (int row = 1; row <= shownRows; ++row) {
        if (row == noticeRow)
            continue;
        DrawRun(screen, row, 1, shownColumns);
        if (COLS > ScreenColumns) {
            move(row - 1, ScreenColumns);
            clrtoeol();
        }
    }
    if (LINES > ScreenRows) {
        move(ScreenRows, 0);
        clrtobot();
    }
    if (noticeRow > 0) {
        attr_set(A_REVERSE, normal.pair, nullptr);
        mvaddnstr(noticeRow - 1, 0, notice.c_str(), std::min(COLS, static_cast<int>(notice.size())));
        attr_set(A_NORMAL, normal.pair, nullptr);
        if (static_cast<int>(notice.size()) < COLS)
            clrtoeol();
    }
}

void TerminalConsole::State::Draw(const TextScreen& screen)
{
    // A window too small for the screen says so on the row below the
    // picture, or on its own last row when the picture does not end above it.
    const bool whole = !drawnWhole || told != window;
    const int noticeRow = TooSmallNotice(window).empty() ? 0 : std::min(LINES, ScreenRows + 1);
    const int shownRows = std::min(LINES, ScreenRows);
    const int shownColumns = std::min(COLS, ScreenColumns);
    bool changed = whole;
    if (whole) {
        DrawWhole(screen);
    } else {
        // Only what differs from the picture in the window, a run per row
        // from its first changed cell to its last.
        for (int row = 1; row <= shownRows; ++row) {
            if (row == noticeRow)
                continue;
            int first = 1;
            while (first <= shownColumns && screen.At(first, row) == drawn.At(first, row))
                ++first;
            if (first > shownColumns)
                continue;
            int last = shownColumns;
            while (screen.At(last, row) == drawn.At(last, row))
                --last;
            DrawRun(screen, row, first, last);
            changed = true;
        }
    }
    drawn = screen;
    drawnWhole = true;

    const int cursorRow = screen.CursorRow();
    const int cursorColumn = screen.CursorColumn();
    if (changed || cursorRow != drawnCursorRow || cursorColumn != drawnCursorColumn) {
        if (cursorRow <= shownRows && cursorRow != noticeRow && cursorColumn <= COLS) {
            move(cursorRow - 1, cursorColumn - 1);
            curs_set(1);
        } else {
            curs_set(0);  // off the window: better none than one in the wrong place
        }
        drawnCursorRow = cursorRow;
        drawnCursorColumn = cursorColumn;
        changed = true;
    }
    if (!changed)
        return;  // the terminal shows this picture already
    // In a window larger than ncurses knows, its edges are not the window's:
    // moving lines by scrolling at what it takes for the last row, or
    // counting on a wrap at what it takes for the last column, would go
    // wrong. Every picture is drawn whole there instead.
    if (told != window)
        clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
}

bool TerminalConsole::State::ReadKey()
{
    TerminalInput input = NextInput();
    if (input.kind == TerminalInput::Kind::Nothing)
        return false;
    // ESC with a character right behind it is how terminals send Alt with
    // that key; a lone ESC is ESC once the escape delay has passed.
    while (IsCharacter(input, ControlCharacter::Escape)) {
        const TerminalInput next = NextInput();
        if (next.kind == TerminalInput::Kind::Character) {
            if (const auto alt = AltKey(static_cast<char32_t>(next.code))) {
                pending.Push(*alt);
                return true;
            }
        }
        pending.Push(RawKey::Ordinary(ControlCharacter::Escape));
        if (next.kind == TerminalInput::Kind::Nothing)
            return true;
        input = next;
    }
    Deliver(input);
    return true;
}

// The terminal's bytes through wgetch, which decodes the keys terminfo
// names, and the characters made of them here: ncurses' own wget_wch throws
// away what it has buffered after a byte that makes no character, Ctrl+C
// and ENTER among it.
TerminalInput TerminalConsole::State::NextInput()
{
    using Kind = CharacterDecoder::Result::Kind;
    bool waited = false;
    for (;;) {
        int next = ERR;
        if (readAgain) {
            next = *readAgain;
            readAgain.reset();
        } else {
            next = wgetch(stdscr);
        }
        if (next == ERR) {
            if (!characters.Pending())
                return {};
            // The rest of a character comes with its first byte; bytes whose
            // rest has not come within the escape delay never get it.
            if (!waited && InputWithin(EscapeDelayMilliseconds)) {
                waited = true;
                continue;
            }
            characters.Reset();
            return {TerminalInput::Kind::NotACharacter, 0};
        }
        if (next >= KEY_MIN) {
            if (characters.Pending()) {
                characters.Reset();
                readAgain = next;
                return {TerminalInput::Kind::NotACharacter, 0};
            }
            return {TerminalInput::Kind::KeyCode, static_cast<wint_t>(next)};
        }
        const CharacterDecoder::Result result = characters.Feed(static_cast<std::uint8_t>(next));
        switch (result.kind) {
        case Kind::Pending:
            continue;
        case Kind::Character:
            return {TerminalInput::Kind::Character, static_cast<wint_t>(result.character)};
        case Kind::NotACharacter:
            if (result.giveAgain)
                readAgain = next;
            return {TerminalInput::Kind::NotACharacter, 0};
        }
    }
}

void TerminalConsole::State::Deliver(const TerminalInput& input)
{
    switch (input.kind) {
    case TerminalInput::Kind::Nothing:
        return;
    case TerminalInput::Kind::NotACharacter:
        pending.Push(NoCharacterKey);
        return;
    case TerminalInput::Kind::KeyCode:
        if (input.code == KEY_RESIZE) {
            drawnWhole = false;  // curses has resized its window, and what it holds
            if (anythingShown)
                Draw(shown);
        } else if (const auto key = keys.Find(static_cast<int>(input.code))) {
            pending.Push(*key);
        }
        return;
    case TerminalInput::Kind::Character:
        break;
    }
    // Acted on as it is read, ahead of any key typed before it.
    if (input.code == ControlCharacter::CtrlC) {
        RequestBreak();
        return;
    }
    if (const auto key = CharacterKey(static_cast<char32_t>(input.code)))
        pending.Push(*key);
}

TerminalConsole::TerminalConsole() : state_(std::make_unique<State>())
{
}

std::unique_ptr<TerminalConsole> TerminalConsole::Open(bool keysFromTerminal)
{
    std::unique_ptr<TerminalConsole> console(new TerminalConsole());
    State& state = *console->state_;
    state.keysFromTerminal = keysFromTerminal;
    std::string failure;
    if (!state.Start(failure)) {
        std::fprintf(stderr, "rttyoff: %s; the screen is written as plain lines when the program ends\n",
                     failure.c_str());
        return nullptr;
    }
    state.glyphs = TerminalGlyphs(std::string(nl_langinfo(CODESET)) == "UTF-8");
    state.appearances = SetUpColors();
    if (keysFromTerminal)
        state.keys = TerminalKeyMap::ForCurrentTerminal();
    state.signals.Watch();
    return console;
}

TerminalConsole::~TerminalConsole()
{
    if (state_->terminal == nullptr)
        return;
    if (!state_->closed) {
        state_->signals.Release();
        state_->GiveBack();
    }
    delscreen(state_->terminal);
}

void TerminalConsole::Show(const TextScreen& screen)
{
    if (state_->closed)
        return;
    state_->shown = screen;
    state_->anythingShown = true;
    if (!state_->Attend())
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
    state_->signals.Release();
    state_->GiveBack();
    PrintFinalScreen(screen, state_->glyphs, state_->appearances);
}

void TerminalConsole::Attend()
{
    if (!state_->closed)
        state_->Attend();
}

int TerminalConsole::EventDescriptor() const
{
    return state_->closed ? -1 : state_->signals.WakeDescriptor();
}

bool TerminalConsole::Poll(KeyBuffer& buffer, bool)
{
    if (state_->closed || !state_->keysFromTerminal)
        return true;
    state_->Attend();
    // Everything the terminal has sent, so that a Ctrl+C behind other keys is seen now.
    for (int reads = 0; reads < MaxReadsPerPoll && state_->ReadKey(); ++reads) {
    }
    while (!buffer.Full() && !state_->pending.Empty())
        buffer.Push(state_->pending.Pop());
    return true;
}

int TerminalConsole::WaitDescriptor() const
{
    return state_->keysFromTerminal && !state_->closed ? STDIN_FILENO : -1;
}

int TerminalConsole::BreakDescriptor() const
{
    return WaitDescriptor();
}

}  // namespace platform

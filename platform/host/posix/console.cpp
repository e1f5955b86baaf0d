#include "platform/host/posix/console.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "platform/host/posix/break_handlers.h"
#include "platform/host/posix/breakable_output.h"
#include "platform/host/posix/hang_up.h"
#include "platform/host/posix/terminal_colors.h"
#include "platform/host/posix/terminal_final_screen.h"
#include "platform/host/posix/terminal_glyphs.h"
#include "platform/host/posix/terminal_keys.h"
#include "platform/host/posix/terminal_modes.h"
#include "platform/host/posix/terminal_output.h"
#include "platform/host/posix/terminal_painter.h"
#include "platform/host/posix/terminal_type.h"
#include "platform/host/posix/terminal_window.h"
#include "platform/host/posix/terminfo_library.h"
#include "platform/host/posix/user_locale.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/runtime.h"

namespace platform::posix {
namespace {

constexpr int EscapeDelayMilliseconds = 50;  // a lone ESC counts as ESC after this
// Where the terminal reports no size; ncurses' own last resort too.
constexpr WindowSize UnreportedWindow{24, 80};
// Reads per look at the keys: a terminal that never stops sending cannot hold the program.
constexpr int MaxReadsPerPoll = 64;
constexpr std::size_t ReadChunk = 256;

int EnvironmentNumber(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
}

// The window as the terminal reports it; else as LINES and COLUMNS say, else
// a 24 x 80 terminal's. Without LINES and COLUMNS, reading the terminal's
// description has asked the terminal already, and left its answer in the
// description's lines and cols (or the description's own, where there was none).
WindowSize ReportedWindow()
{
    if (std::getenv("LINES") == nullptr && std::getenv("COLUMNS") == nullptr) {
        const int rows = terminfo::Number(terminfo::NumberCapability::Lines);
        const int columns = terminfo::Number(terminfo::NumberCapability::Columns);
        if (rows > 0 && columns > 0)
            return WindowSize{rows, columns};
    }
    if (const auto measured = MeasureWindow(STDOUT_FILENO))
        return *measured;
    const int rows = EnvironmentNumber("LINES");
    const int columns = EnvironmentNumber("COLUMNS");
    return WindowSize{rows > 0 ? rows : UnreportedWindow.rows, columns > 0 ? columns : UnreportedWindow.columns};
}

// Raw, as the PC keyboard: no key makes a signal, holds the output or
// quotes the next, nothing is echoed, and Enter reads as CR, 13, as on the PC.
termios ProgramModes(const termios& shell)
{
    termios raw = shell;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO);
    raw.c_lflag |= NOFLSH;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL);
    raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Sets `modes` on the terminal; false with the reason.
bool SetModes(const termios& modes, std::string* failure = nullptr)
{
    if (SetTerminalModes(STDOUT_FILENO, ApplyModes::Now, modes))
        return true;
    if (failure != nullptr)
        *failure = std::string("the terminal's modes cannot be set (") + std::strerror(errno) + ")";
    return false;
}

// The key strings, read from terminfo's extended names as well the first
// time keys come: a run that reads no key never reads those.
const TerminalKeyMap& KeyMap()
{
    static const TerminalKeyMap map = [] {
        TerminalDescription* extended = LookUpExtendedNames();
        if (extended != nullptr)
            terminfo::Use(extended);
        TerminalKeyMap built = TerminalKeyMap::ForCurrentTerminal();
        if (extended != nullptr) {
            terminfo::Use(LookUpTerminalType().description);
            terminfo::Release(extended);
        }
        return built;
    }();
    return map;
}

}  // namespace

struct HostConsole::State {
    bool keysFromTerminal = false;
    bool closed = false;
    bool hungUp = false;
    termios shellModes{};
    termios programModes{};
    TerminalCapabilities capabilities;
    AppearanceTable appearances{};
    TerminalGlyphSet glyphs{UserCharacterSetIsUtf8};
    TerminalOutput output{capabilities};
    TerminalPainter painter{output, appearances, glyphs};
    WindowSize window = UnreportedWindow;
    // Everything the terminal has sent is read at each look, so that a
    // Ctrl+C behind other keys acts at once; the keys wait here for room in
    // the BIOS buffer (a line pasted into the model question, say). More
    // are dropped, as a full buffer drops them.
    KeyRing<1024> pending;
    TerminalInputDecoder input{KeyMap};
    const TextScreen* shown = nullptr;  // the console's screen, once it has shown it

    bool Start(std::string& failure);
    bool Attend();
    void FollowWindow();
    void Stop();
    void TakeTerminal();
    void GiveBack();
    void Draw();
    void Flush();
    void ReadKeys();
    void NoticeHangUp();
};

bool HostConsole::State::Start(std::string& failure)
{
    std::fflush(stdout);
    const TerminalType& type = LookUpTerminalType();
    if (type.description == nullptr) {
        failure = type.failure;
        return false;
    }
    if (tcgetattr(STDOUT_FILENO, &shellModes) != 0) {
        failure = std::string("the terminal's modes cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    programModes = ProgramModes(shellModes);
    if (!SetModes(programModes, &failure))
        return false;
    if (type.fallback)
        DeferDiagnostic("rttyoff: " + UnknownTypeProblem() + "; drew the screen for a vt100");
    capabilities = TerminalCapabilities::OfCurrentTerminal();
    appearances = Appearances(TerminalColorDepth(capabilities));
    window = ReportedWindow();
    PrepareOutput(STDOUT_FILENO, OutputKind::Terminal);
    TakeTerminal();
    WatchJobSignals(true);
    return true;
}

// The second screen and the keys' own strings; sent with the first picture.
void HostConsole::State::TakeTerminal()
{
    output.Put(capabilities.enterScreen);
    if (keysFromTerminal)
        output.Put(capabilities.keypadOn);
    output.ForgetAppearance();
    painter.Forget();
}

// What the signals asked for since the last look; true when it drew the picture.
bool HostConsole::State::Attend()
{
    const JobSignals noted = TakeJobSignals();
    if (noted.stopRequested) {
        Stop();
        return shown != nullptr;
    }
    // Stopped by a signal that cannot be caught: the modes may be the shell's.
    if (noted.continued) {
        SetModes(programModes);
        output.ForgetAppearance();
    }
    if (noted.resized || noted.continued) {
        FollowWindow();
        return shown != nullptr;
    }
    // Read keys tell a terminal gone; without them its output is looked at.
    if (!keysFromTerminal && HungUp(STDOUT_FILENO))
        NoticeHangUp();
    return false;
}

void HostConsole::State::FollowWindow()
{
    if (const auto measured = MeasureWindow(STDOUT_FILENO))
        window = *measured;
    // What the terminal kept of the picture through the resize (cut,
    // reflowed or nothing) is unknown: the next picture is drawn whole.
    painter.Forget();
    if (shown != nullptr)
        Draw();
}

// As SIGTSTP's default action, with the terminal given back first and taken
// again once the job is continued. The modes the shell has then are the ones
// given back at the end.
void HostConsole::State::Stop()
{
    GiveBack();
    Flush();
    SetModes(shellModes);
    StopAsRequested();
    tcgetattr(STDOUT_FILENO, &shellModes);
    SetModes(programModes);
    TakeJobSignals();  // the continue, and a resize while stopped: the window is measured anew
    TakeTerminal();
    FollowWindow();
}

// The terminal's own attributes, cursor and screen again; its modes are
// the caller's to put back, once this has been written.
void HostConsole::State::GiveBack()
{
    output.ResetAppearance();
    output.Put(capabilities.showCursor);
    output.MoveTo(window.rows, 1);
    output.Put(capabilities.leaveScreen);
    output.Text("\r");
    if (keysFromTerminal)
        output.Put(capabilities.keypadOff);
    painter.Forget();
}

void HostConsole::State::Draw()
{
    painter.Draw(*shown, window);
    Flush();
}

void HostConsole::State::Flush()
{
    if (output.Flush())
        return;
    // Part of it may have gone: what the terminal shows is unknown.
    const int error = errno;
    painter.Forget();
    output.ForgetAppearance();
    if (MeansHungUp(error))
        NoticeHangUp();
}

// A terminal gone ends the run as its hang-up signal does. SIGHUP reaches
// only the process that controls the terminal; any other sees the hang-up
// on its descriptors, and reads that end at once.
void HostConsole::State::NoticeHangUp()
{
    if (hungUp)
        return;
    hungUp = true;
    DeferDiagnostic("rttyoff: the terminal hung up");
    RequestBreak();
}

// Everything the terminal has sent, so that a Ctrl+C behind other keys is
// seen now; the start of a key string or of a character waits up to the
// escape delay for the rest.
void HostConsole::State::ReadKeys()
{
    TerminalInputDecoder::Keys keys{pending};
    bool waitingForMore = false;
    for (int reads = 0; reads < MaxReadsPerPoll && !hungUp; ++reads) {
        std::array<pollfd, 2> ready{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{BreakSignalDescriptor(), POLLIN, 0}};
        if (poll(ready.data(), ready.size(), waitingForMore ? EscapeDelayMilliseconds : 0) < 0)
            break;
        if ((ready[1].revents & POLLIN) != 0)
            TakeSignals();
        if ((ready[0].revents & POLLIN) == 0) {
            if ((ready[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                NoticeHangUp();
            break;
        }
        std::array<std::uint8_t, ReadChunk> chunk{};
        const ssize_t count = read(STDIN_FILENO, chunk.data(), std::min(chunk.size(), input.Room()));
        if (count <= 0) {
            if (count == 0 || MeansHungUp(errno))
                NoticeHangUp();
            break;
        }
        input.Feed(std::span(chunk.data(), static_cast<std::size_t>(count)));
        waitingForMore = input.Decode(true, keys);
    }
    if (waitingForMore)
        input.Decode(false, keys);
    if (keys.breakTyped)
        RequestBreak();
}

// Its tables are set up as it starts, not zeroed first.
HostConsole::HostConsole() : state_(new State)
{
}

std::unique_ptr<HostConsole> HostConsole::Open(bool keysFromTerminal)
{
    std::unique_ptr<HostConsole> console(new HostConsole);
    State& state = *console->state_;
    state.keysFromTerminal = keysFromTerminal;
    std::string failure;
    if (!state.Start(failure)) {
        std::fprintf(stderr, "rttyoff: %s; the screen is written as plain lines when the program ends\n",
                     failure.c_str());
        state.closed = true;
        return nullptr;
    }
    return console;
}

HostConsole::~HostConsole()
{
    if (state_->closed)
        return;
    WatchJobSignals(false);
    state_->GiveBack();
    state_->Flush();
    SetModes(state_->shellModes);
}

void HostConsole::Show(const TextScreen& screen)
{
    if (state_->closed)
        return;
    state_->shown = &screen;
    if (!state_->Attend())
        state_->Draw();
    // A stop request or a resize that came while it drew (a terminal that
    // held the output, say) is followed now, before the program waits.
    while (state_->Attend()) {
    }
}

void HostConsole::Bell()
{
    if (state_->closed)
        return;
    state_->output.Put(state_->capabilities.bell);
    state_->Flush();
}

void HostConsole::Close(const TextScreen& screen)
{
    if (state_->closed)
        return;
    state_->closed = true;
    WatchJobSignals(false);
    // Given back and printed again in one write, before the terminal's own
    // modes come back.
    state_->GiveBack();
    PutFinalScreen(state_->output, screen, state_->glyphs, state_->appearances, state_->window.columns);
    state_->Flush();
    SetModes(state_->shellModes);
}

void HostConsole::Attend()
{
    if (!state_->closed)
        state_->Attend();
}

bool HostConsole::Poll(KeyBuffer& buffer, bool)
{
    if (state_->closed || !state_->keysFromTerminal)
        return true;
    state_->Attend();
    state_->ReadKeys();
    while (!buffer.Full() && !state_->pending.Empty())
        buffer.Push(state_->pending.Pop());
    return true;
}

int HostConsole::WaitDescriptor() const
{
    return state_->keysFromTerminal && !state_->closed ? STDIN_FILENO : -1;
}

int HostConsole::BreakDescriptor() const
{
    return WaitDescriptor();
}

}  // namespace platform::posix

#pragma once

// The console on a real terminal, drawn through ncurses' terminfo library:
// the PC screen in the terminal's top-left 80 x 25 with its colours, blink
// and code page 437 glyphs (terminal_painter.h), and keys decoded from the
// terminal's key strings into PC characters and scan codes
// (terminal_keys.h).
//
// The terminal is in raw mode, as the PC keyboard is: Ctrl+\, Ctrl+S,
// Ctrl+Q, Ctrl+Z, Ctrl+V and the other control keys arrive as their codes,
// and Ctrl+C, which on the PC is Ctrl-Break rather than a key, ends the run
// as Ctrl-Break does. A stop request from outside (SIGTSTP) gives the
// terminal back before the process stops; once continued, the program takes
// it again and draws the picture whole.

#include <memory>

#include "platform/console/console_device.h"

namespace platform::posix {

class HostConsole final : public Display, public Keyboard {
public:
    // Takes over the terminal on standard output. With `keysFromTerminal`
    // the keys come from the terminal too; otherwise only the display is
    // used. When the terminal cannot be drawn on, says so in one line on
    // standard error and gives nothing.
    static std::unique_ptr<HostConsole> Open(bool keysFromTerminal);
    ~HostConsole() override;
    HostConsole(const HostConsole&) = delete;
    HostConsole& operator=(const HostConsole&) = delete;

    // A terminal found hung up here ends the run as Ctrl-Break does. Every
    // wait for a key shows the screen first, so a wait ends too.
    void Show(const TextScreen& screen) override;
    void Bell() override;
    // Restores the terminal's modes, cursor and colours, and leaves the last
    // picture visible above the shell prompt, as a PC screen keeps it.
    void Close(const TextScreen& screen) override;
    // Follows a resize, a stop request and a continue.
    void Attend() override;

    bool Poll(KeyBuffer& buffer, bool waiting) override;
    int WaitDescriptor() const override;
    int BreakDescriptor() const override;

private:
    HostConsole();

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::posix

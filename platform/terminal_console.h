#pragma once

// The console on a real terminal, through ncursesw: the PC screen drawn in
// the terminal's top-left 80 x 25 with its colours, blink and code page 437
// glyphs, and keys decoded from terminfo into PC characters and scan codes.

#include <memory>

#include "platform/console_device.h"

namespace platform {

class TerminalConsole final : public Display, public Keyboard {
public:
    // Takes over the terminal on standard output. With `keysFromTerminal`
    // the keys come from the terminal too; otherwise only the display is used.
    explicit TerminalConsole(bool keysFromTerminal);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // A terminal found hung up here ends the run as Ctrl-Break does. Every
    // wait for a key shows the screen first, so a wait ends too.
    void Show(const TextScreen& screen) override;
    void Bell() override;
    // Restores the terminal's modes, cursor and colours, and leaves the last
    // picture visible above the shell prompt, as a PC screen keeps it.
    void Close(const TextScreen& screen) override;

    bool Poll(KeyBuffer& buffer, bool waiting) override;
    int WaitDescriptor() const override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform

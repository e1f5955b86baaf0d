#pragma once

// The console on the Win32 console API. While the program runs it draws in
// a screen buffer of its own, sized 80 x 25 whatever size the console had,
// so the buffer the program was started in keeps its size and its lines;
// at the end that buffer is active again, with its window as it was, and
// the last picture is printed into it in its colours, with the prompt
// carrying on below it, as a PC screen keeps what a program left on it.
//
// Keys come from ReadConsoleInputW as the PC keyboard gives them (see
// console_keys.h), Esc at once. Ctrl+C and Ctrl-Break never arrive as keys:
// the console's control handler takes them (break_handlers.h).

#include <windows.h>

#include <memory>

#include "platform/console/console_device.h"
#include "platform/host/windows/console_picture.h"

namespace platform::windows {

class HostConsole final : public Display, public Keyboard {
public:
    // Takes over the console on standard output; null when standard output
    // is not a console (redirected to a file or a pipe). With
    // `keysFromConsole` the keys come from the console's input too.
    static std::unique_ptr<HostConsole> Open(bool keysFromConsole);
    ~HostConsole() override;
    HostConsole(const HostConsole&) = delete;
    HostConsole& operator=(const HostConsole&) = delete;

    void Show(const TextScreen& screen) override;
    void Bell() override;
    void Close(const TextScreen& screen) override;

    bool Poll(KeyBuffer& buffer, bool waiting) override;
    // The console's input, signalled while records wait to be read.
    WaitHandle WaitDescriptor() const override { return input_ != nullptr ? input_ : NoWaitHandle; }

    // Signalled while input records wait to be read; null without console keys.
    HANDLE InputHandle() const { return input_; }

private:
    HostConsole() = default;
    bool TakeOver(HANDLE output, bool keysFromConsole);
    void SizeForPcScreen();
    void PrintFinalScreen(const TextScreen& screen);
    void GiveBack();

    HANDLE original_ = nullptr;  // the buffer the program was started in
    CONSOLE_SCREEN_BUFFER_INFO originalInfo_{};
    CONSOLE_CURSOR_INFO originalCursor_{};
    HANDLE screen_ = nullptr;  // the program's own 80 x 25 buffer
    HANDLE input_ = nullptr;
    DWORD originalInputMode_ = 0;
    bool closed_ = false;
    ConsoleCells cells_{};
};

}  // namespace platform::windows

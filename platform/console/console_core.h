#pragma once

// The console behind the system's console operations (platform/dos/console.h):
// the in-memory text screen, a display that shows it, a keyboard, and the
// machine whose devices keep running (and whose interrupts are delivered)
// between console calls. The operations that only draw on the screen are
// the face's: a Step, then the screen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/console/console_device.h"
#include "platform/console/key_buffer.h"
#include "platform/console/text_screen.h"
#include "platform/runtime/clock.h"

namespace platform {

namespace pc {
class Machine;
}

class Console {
public:
    Console(Display& display, Keyboard& keyboard, pc::Machine& machine, Clock& clock);

    TextScreen& Screen() { return screen_; }
    const TextScreen& Screen() const { return screen_; }

    // What happens between any two console calls: a pending Ctrl-Break ends
    // the program, the devices catch up, and the display follows now and then.
    void Step();

    void Pause(std::uint16_t milliseconds);
    bool KeyAvailable();
    std::uint8_t ReadRawKey();

    // BEL sounds the bell and moves nothing; BS, LF and CR move the cursor;
    // every other byte is a glyph.
    void WriteChar(char character);
    // The same for each byte of `text`, as one console call.
    void WriteText(std::string_view text);
    // A line typed at the cursor into `line`, echoed, ended by ENTER; at most
    // line.size() characters, more ring the bell. Returns its length.
    std::size_t ReadLine(std::span<char> line);

    // Shows the last picture and gives the display back. Later calls do nothing.
    void Close();
    bool Closed() const { return closed_; }

private:
    // Lets the display follow what happened to it, and the keyboard take in
    // what was typed, while the program is busy or pausing. After a wait,
    // with what the wait found of the keyboard's descriptor: one found with
    // nothing is not looked at again.
    void Attend(WaitResult afterWait = AllMayBeReady);
    void Refresh();
    void Put(char character);
    void EraseLeft();
    [[noreturn]] void EndOfInput();

    TextScreen screen_;
    Display& display_;
    Keyboard& keyboard_;
    pc::Machine& machine_;
    Clock& clock_;
    KeyBuffer keys_;
    std::optional<std::uint8_t> pendingScanCode_;
    std::uint64_t shownVersion_ = ~std::uint64_t{0};
    Microseconds shownAt_ = 0;
    Microseconds attendedAt_ = 0;
    bool closed_ = false;
};

}  // namespace platform

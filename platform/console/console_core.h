#pragma once

// The console behind the system's console operations: the in-memory text
// screen, a display that shows it, a keyboard, and the machine whose devices
// keep running (and whose interrupts are delivered) between console calls.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/runtime/clock.h"
#include "platform/console/console_device.h"
#include "platform/dos/counted_string.h"
#include "platform/console/key_buffer.h"
#include "platform/console/text_screen.h"

namespace platform {

namespace pc {
class Machine;
}

class Console {
public:
    Console(Display& display, Keyboard& keyboard, pc::Machine& machine, Clock& clock);

    TextScreen& Screen() { return screen_; }
    const TextScreen& Screen() const { return screen_; }

    void MoveCursor(int column, int row);
    std::uint8_t CursorColumn();
    std::uint8_t CursorRow();
    void ClearScreen();
    void ClearToLineEnd();
    std::uint8_t TextAttribute();
    void SetForeground(std::uint8_t value);
    void SetBackground(std::uint8_t value);

    void Pause(std::uint16_t milliseconds);
    bool KeyAvailable();
    std::uint8_t ReadRawKey();

    void WriteChar(char character);
    void WriteString(std::string_view text);
    void WriteLineEnd();
    void WriteInteger(long value, int width);
    void ReadLine(CountedString& line);

    // Shows the last picture and gives the display back. Later calls do nothing.
    void Close();
    bool Closed() const { return closed_; }

private:
    // What happens between any two console calls: a pending Ctrl-Break ends
    // the program, the devices catch up, and the display follows now and then.
    void Step();
    // Lets the display follow what happened to it, and the keyboard take in
    // what was typed, while the program is busy or pausing.
    void Attend();
    void Refresh();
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

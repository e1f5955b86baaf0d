#pragma once

// The terminal's window as the console sees it: its size, and the line
// that says so when the window is too small for the PC screen.

#include <optional>
#include <string>

namespace platform::posix {

struct WindowSize {
    int rows = 0;
    int columns = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The size of the window of the terminal on `fd`, or nothing when the
// terminal reports none (a pseudo-terminal nobody sized).
std::optional<WindowSize> MeasureWindow(int fd);

// Whether the window cuts the PC screen.
bool TooSmall(WindowSize window);

// The line shown while the window is too small: the size needed and the
// window's own, as columns x rows, in a shorter form when the window is too
// narrow for the whole sentence. Empty when the window is large enough.
std::string TooSmallNotice(WindowSize window);

}  // namespace platform::posix

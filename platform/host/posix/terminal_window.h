#pragma once

// The terminal's window as the console sees it: its real size, the size
// ncurses is told of, and the line that says so when the window is too small
// for the PC screen.
//
// ncurses keeps several screens of the size it is told, cell by cell, so a
// window of 65535 x 65535 would cost gigabytes (and overflows its counters).
// The PC screen is 80 x 25: ncurses is told the window's size up to a bound
// that every ordinary window lies within, and no more.

#include <optional>
#include <string>

namespace platform::posix {

struct WindowSize {
    int rows = 0;
    int columns = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// Windows up to this size are drawn as ncurses knows them; in a larger one
// ncurses draws its top-left part of this size.
inline constexpr WindowSize LargestToldWindow{128, 256};

// The size of the window of the terminal on `fd`, or nothing when the
// terminal reports none (a pseudo-terminal nobody sized).
std::optional<WindowSize> MeasureWindow(int fd);

// The size ncurses is told for a window of `window`.
WindowSize ToldSize(WindowSize window);

// Whether the window cuts the PC screen.
bool TooSmall(WindowSize window);

// The line shown while the window is too small: the size needed and the
// window's own, as columns x rows, in a shorter form when the window is too
// narrow for the whole sentence. Empty when the window is large enough.
std::string TooSmallNotice(WindowSize window);

}  // namespace platform::posix

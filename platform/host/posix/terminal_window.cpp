/*
 * Asks the terminal driver for the window's size and words the notice for one smaller than the PC
 * screen in either direction.
 */
#include "platform/host/posix/terminal_window.h"

#include <sys/ioctl.h>

#include "platform/console/text_screen.h"

namespace platform::posix {

std::optional<WindowSize> MeasureWindow(int fd)
{
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return std::nullopt;
    return WindowSize{size.ws_row, size.ws_col};
}

bool TooSmall(WindowSize window)
{
    return window.rows < ScreenRows || window.columns < ScreenColumns;
}

std::string TooSmallNotice(WindowSize window)
{
    if (!TooSmall(window))
        return {};
    const std::string needed = std::to_string(ScreenColumns) + "x" + std::to_string(ScreenRows);
    const std::string has = std::to_string(window.columns) + "x" + std::to_string(window.rows);
    const std::string full = "rttyoff needs a window of " + needed + "; this one is " + has;
    // The fixed words take 40 columns, so with two sizes of five characters each, such as 60x20,
    // the sentence needs a window of at least 50.
    if (static_cast<int>(full.size()) <= window.columns)
        return full;
    return "needs " + needed + ", has " + has;  // the console cuts it to the window
}

}  // namespace platform::posix

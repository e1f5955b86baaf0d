#pragma once

// Whether a device is the terminal this program runs in: its controlling
// terminal, or the terminal one of its standard streams is on, however the
// device is named (/dev/tty, /dev/stdin, /proc/self/fd/N, /dev/pts/N). The
// program holds that terminal in raw mode: used as a serial line it would
// show the commands on the screen, and read as a file it would take the
// keys typed there (Ctrl+C, ENTER) for the file's bytes.

namespace platform::posix {

bool IsOwnTerminal(int fd);

// The same for a device named by `path`, found without opening it: the
// terminal of a standard stream, or /dev/tty where a standard stream is on
// the controlling terminal.
bool NamesOwnTerminal(const char* path);

// Why such a device is refused, for standard error.
inline constexpr const char* OwnTerminalReason = "is the terminal this program runs in";

// Whether standard input, output or error (0, 1, 2) is on a terminal. The
// standard streams are asked once, for this and for IsOwnTerminal alike:
// they stay what they are for the run.
bool StandardStreamIsTerminal(int fd);

}  // namespace platform::posix

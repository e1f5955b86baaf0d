#pragma once

// Whether a device is the terminal this program runs in: its controlling
// terminal, or the terminal one of its standard streams is on, however the
// device is named (/dev/tty, /dev/stdin, /proc/self/fd/N, /dev/pts/N). The
// program holds that terminal in raw mode: used as a serial line it would
// show the commands on the screen, and read as a file it would take the
// keys typed there (Ctrl+C, ENTER) for the file's bytes.

namespace platform {

bool IsOwnTerminal(int fd);

}  // namespace platform

#include "platform/host/posix/own_terminal.h"

#include <array>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform::posix {
namespace {

// The terminal behind `fd`, or nothing when it is no terminal. The node
// /dev/tty names no terminal of its own (its number is 5,0), so the kernel
// is asked which one it stands for; the answer comes in the kernel's own
// encoding of device numbers. A kernel that cannot answer (before 3.8) is
// asked as before: whether it is a terminal, and the node's number.
std::optional<dev_t> TerminalDevice(int fd)
{
    unsigned int encoded = 0;
    if (ioctl(fd, TIOCGDEV, &encoded) == 0)
        return makedev((encoded >> 8) & 0xFFF, (encoded & 0xFF) | ((encoded >> 12) & 0xFFF00));
    struct stat info {};
    if (isatty(fd) && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode))
        return info.st_rdev;
    return std::nullopt;
}

// The session's controlling terminal, whether or not a stream is on it:
// the kernel tells a terminal's foreground group only to a process that
// terminal controls.
bool ControlsThisProcess(int fd)
{
    return tcgetpgrp(fd) >= 0;
}

// The terminals of standard input, output and error, looked up once.
const std::array<std::optional<dev_t>, 3>& StandardStreamTerminals()
{
    static const std::array<std::optional<dev_t>, 3> terminals{
        TerminalDevice(STDIN_FILENO), TerminalDevice(STDOUT_FILENO), TerminalDevice(STDERR_FILENO)};
    return terminals;
}

// /dev/tty, which stands for the controlling terminal of whoever opens it.
const dev_t ControllingTerminalNode = makedev(5, 0);

}  // namespace

bool StandardStreamIsTerminal(int fd)
{
    return fd >= 0 && fd < 3 && StandardStreamTerminals()[static_cast<std::size_t>(fd)].has_value();
}

bool IsOwnTerminal(int fd)
{
    const std::optional<dev_t> device = TerminalDevice(fd);
    if (!device)
        return false;
    if (ControlsThisProcess(fd))
        return true;
    for (const std::optional<dev_t>& stream : StandardStreamTerminals()) {
        if (stream == device)
            return true;
    }
    return false;
}

bool NamesOwnTerminal(const char* path)
{
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        const std::optional<dev_t>& device = StandardStreamTerminals()[static_cast<std::size_t>(stream)];
        if (!device)
            continue;
        if (info.st_rdev == ControllingTerminalNode ? ControlsThisProcess(stream) : device == info.st_rdev)
            return true;
    }
    return false;
}

}  // namespace platform::posix

#pragma once

// Whether the far side of a device has gone: a terminal or a pseudo-terminal
// that has hung up (its window closed, its line dropped, a USB adapter
// unplugged) reports it on every descriptor open on it, without waiting.

#include <cerrno>
#include <poll.h>

namespace platform::posix {

// What a terminal device answers once it has been hung up: the far side of
// a pseudo-terminal closed, or a USB adapter unplugged.
inline bool MeansHungUp(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

inline bool HungUp(int fd)
{
    pollfd state{fd, 0, 0};
    return poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace platform::posix

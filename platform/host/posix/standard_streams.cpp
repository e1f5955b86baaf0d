#include "platform/host/posix/standard_streams.h"

#include <array>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::posix {

bool OpenClosedStandardStreams()
{
    // One look at all three: a descriptor that is not open reads as POLLNVAL.
    std::array<pollfd, 3> streams{pollfd{STDIN_FILENO, 0, 0}, pollfd{STDOUT_FILENO, 0, 0}, pollfd{STDERR_FILENO, 0, 0}};
    if (poll(streams.data(), streams.size(), 0) < 0)
        return false;
    for (const pollfd& stream : streams) {
        const int fd = stream.fd;
        if ((stream.revents & POLLNVAL) == 0)
            continue;
        // The lowest free descriptor is taken, and the ones below are open.
        const int opened = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (opened != fd) {
            if (opened >= 0)
                close(opened);
            return false;
        }
    }
    return true;
}

}  // namespace platform::posix

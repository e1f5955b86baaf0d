#include "platform/host/posix/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform::posix {

bool StreamKeyboard::Poll(KeyBuffer& buffer, bool)
{
    // One byte at a time, so nothing is read that the buffer cannot hold.
    while (!ended_ && !buffer.Full()) {
        pollfd ready{fd_, POLLIN, 0};
        const int polled = poll(&ready, 1, 0);
        if (polled < 0 && errno == EINTR)
            return true;
        if (polled <= 0)
            break;
        std::uint8_t byte = 0;
        const ssize_t count = read(fd_, &byte, 1);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            break;
        if (count <= 0) {
            ended_ = true;
            break;
        }
        if (const auto key = decoder_.Feed(byte))
            buffer.Push(*key);
    }
    return !ended_;
}

}  // namespace platform::posix

#include "platform/console/key_script_decoder.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;

}  // namespace

std::optional<RawKey> KeyScriptDecoder::Feed(std::uint8_t byte)
{
    if (extendedPrefix_) {
        extendedPrefix_ = false;
        return RawKey::Extended(byte);
    }
    if (byte == 0) {
        extendedPrefix_ = true;
        afterCarriageReturn_ = false;  // an LF after the extended key is an ENTER of its own
        return std::nullopt;
    }
    if (newlineIsEnter_) {
        const bool pairedLineFeed = afterCarriageReturn_ && byte == LineFeed;
        afterCarriageReturn_ = byte == CarriageReturn;
        if (pairedLineFeed)
            return std::nullopt;
        if (byte == LineFeed)
            return RawKey::Ordinary(CarriageReturn);
    }
    return RawKey::Ordinary(byte);
}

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

}  // namespace platform

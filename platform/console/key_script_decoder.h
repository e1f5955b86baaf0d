#pragma once

// Keys from a byte stream, so a script can type: each byte is a key, and a
// 0 byte followed by another byte is an extended key with that scan code.

#include <cstdint>
#include <optional>

#include "platform/console/console_device.h"

namespace platform {

class KeyScriptDecoder {
public:
    // With `newlineIsEnter`, LF is ENTER too and CR LF counts once, as a
    // script written on Unix expects.
    explicit KeyScriptDecoder(bool newlineIsEnter) : newlineIsEnter_(newlineIsEnter) {}
    // The key that `byte` completes, if any.
    std::optional<RawKey> Feed(std::uint8_t byte);

private:
    bool newlineIsEnter_;
    bool extendedPrefix_ = false;
    bool afterCarriageReturn_ = false;
};

// Standard input when it is not a terminal.
class StreamKeyboard final : public Keyboard {
public:
    explicit StreamKeyboard(int fd) : fd_(fd), decoder_(true) {}
    bool Poll(KeyBuffer& buffer, bool waiting) override;
    int WaitDescriptor() const override { return ended_ ? -1 : fd_; }

private:
    int fd_;
    KeyScriptDecoder decoder_;
    bool ended_ = false;
};

}  // namespace platform

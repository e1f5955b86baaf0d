#pragma once

// Keys from a byte stream, so a script can type: each byte is a key, and a
// 0 byte followed by another byte is an extended key with that scan code.

#include <cstdint>
#include <optional>

#include "platform/console/key_buffer.h"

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

}  // namespace platform

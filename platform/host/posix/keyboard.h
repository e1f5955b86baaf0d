#pragma once

// Standard input when it is not a terminal: each byte a key, as a script
// types (platform/console/key_script_decoder.h), a line end an ENTER.

#include "platform/console/console_device.h"
#include "platform/console/key_script_decoder.h"

namespace platform::posix {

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

}  // namespace platform::posix

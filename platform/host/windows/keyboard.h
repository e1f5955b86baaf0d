#pragma once

// Standard input when it is not the console (a pipe, a file): each byte a
// key, as a script types (platform/console/key_script_decoder.h), a line
// end an ENTER. A pipe on Windows cannot be waited on, so a thread of its
// own reads it and sets an event whenever bytes or the end have come.

#include <windows.h>

#include <deque>
#include <mutex>
#include <thread>

#include "platform/console/console_device.h"
#include "platform/console/key_script_decoder.h"

namespace platform::windows {

class StreamKeyboard final : public Keyboard {
public:
    explicit StreamKeyboard(HANDLE input);
    ~StreamKeyboard() override;
    StreamKeyboard(const StreamKeyboard&) = delete;
    StreamKeyboard& operator=(const StreamKeyboard&) = delete;

    bool Poll(KeyBuffer& buffer, bool waiting) override;
    WaitHandle WaitDescriptor() const override;

private:
    void Start();
    void ReadUntilTheEnd();

    HANDLE input_;
    HANDLE arrived_;  // manual-reset: bytes or the end are waiting to be taken
    KeyScriptDecoder decoder_{true};
    std::mutex mutex_;
    std::deque<std::uint8_t> bytes_;
    bool endSeen_ = false;  // by the reader
    bool ended_ = false;    // and taken by Poll
    bool started_ = false;
    std::thread reader_;
};

}  // namespace platform::windows

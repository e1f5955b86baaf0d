#pragma once

// A keyboard for tests, typed at by the test.

#include <deque>
#include <string_view>

#include "platform/console/console_device.h"

namespace platform::testing {

// Keys in batches: a batch reaches the keyboard when the program waits for a
// key with nothing typed, so keys typed ahead and keys typed in answer differ.
// Bytes follow the script rule: 0 and a scan code make an extended key.
class ScriptedKeyboard final : public Keyboard {
public:
    void TypeWhenAsked(std::string_view bytes);
    void TypeAhead(std::string_view bytes);
    bool Poll(KeyBuffer& buffer, bool waiting) override;
    WaitHandle WaitDescriptor() const override { return NoWaitHandle; }
    bool Exhausted() const { return batches_.empty() && typed_.empty(); }

private:
    std::deque<std::deque<RawKey>> batches_;
    std::deque<RawKey> typed_;
};

}  // namespace platform::testing

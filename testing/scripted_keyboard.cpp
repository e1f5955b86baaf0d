/*
 * Decodes scripted bytes into keys and hands them to the console's buffer when polled. Keys typed
 * ahead are available at once, while batches wait their turn.
 */
#include "testing/scripted_keyboard.h"

#include "platform/console/key_script_decoder.h"

namespace platform::testing {
namespace {

// The decoder lives for one call, so both bytes of an extended key must arrive together.
std::deque<RawKey> Decode(std::string_view bytes)
{
    KeyScriptDecoder decoder(false);
    std::deque<RawKey> keys;
    for (char byte : bytes) {
        if (const auto key = decoder.Feed(static_cast<std::uint8_t>(byte)))
            keys.push_back(*key);
    }
    return keys;
}

}  // namespace

void ScriptedKeyboard::TypeWhenAsked(std::string_view bytes)
{
    batches_.push_back(Decode(bytes));
}

void ScriptedKeyboard::TypeAhead(std::string_view bytes)
{
    for (const RawKey& key : Decode(bytes))
        typed_.push_back(key);
}

bool ScriptedKeyboard::Poll(KeyBuffer& buffer, bool waiting)
{
    // One batch is released per wait, and not before earlier keys are used up.
    if (waiting && typed_.empty() && buffer.Empty() && !batches_.empty()) {
        typed_ = std::move(batches_.front());
        batches_.pop_front();
    }
    // Keys that do not fit stay queued for a later poll.
    while (!typed_.empty() && !buffer.Full()) {
        buffer.Push(typed_.front());
        typed_.pop_front();
    }
    return !Exhausted();
}

}  // namespace platform::testing

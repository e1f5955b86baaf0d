#pragma once

// What the console shows on and reads from. The in-memory screen is the one
// truth; a Display only makes it visible, and a Keyboard only delivers keys.

#include "platform/key_buffer.h"
#include "platform/text_screen.h"

namespace platform {

class Display {
public:
    virtual ~Display() = default;
    // Brings the view up to date with the screen.
    virtual void Show(const TextScreen& screen) = 0;
    virtual void Bell() = 0;
    // The last picture; gives the device back in its normal modes.
    virtual void Close(const TextScreen& screen) = 0;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Moves keys that have arrived into `buffer` while it has room, without
    // waiting. `waiting` says the program is blocked on a key. Returns false
    // once the input has ended and nothing more will come.
    virtual bool Poll(KeyBuffer& buffer, bool waiting) = 0;
    // Readable when keys arrive; -1 when there is nothing to wait on.
    virtual int WaitDescriptor() const = 0;
};

}  // namespace platform

#pragma once

// What the console shows on and reads from. The in-memory screen is the one
// truth; a Display only makes it visible, and a Keyboard only delivers keys.

#include "platform/console/key_buffer.h"
#include "platform/console/text_screen.h"
#include "platform/runtime/wait_handle.h"

namespace platform {

class Display {
public:
    virtual ~Display() = default;
    // Brings the view up to date with the screen.
    virtual void Show(const TextScreen& screen) = 0;
    virtual void Bell() = 0;
    // The last picture; gives the device back in its normal modes.
    virtual void Close(const TextScreen& screen) = 0;
    // Deals with what happened to the device since the last look (a resize,
    // a stop and a continue), without waiting.
    virtual void Attend() {}
    // Readable when there is something for Attend to deal with;
    // NoWaitHandle when nothing ever is.
    virtual WaitHandle EventDescriptor() const { return NoWaitHandle; }
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Moves keys that have arrived into `buffer` while it has room, without
    // waiting. `waiting` says the program is blocked on a key. Returns false
    // once the input has ended and nothing more will come.
    virtual bool Poll(KeyBuffer& buffer, bool waiting) = 0;
    // Readable when keys arrive; NoWaitHandle when there is nothing to wait on.
    virtual WaitHandle WaitDescriptor() const = 0;
    // Readable when input arrives that acts even while no key is read (Ctrl+C
    // at a terminal is Ctrl-Break); NoWaitHandle when no input does.
    virtual WaitHandle BreakDescriptor() const { return NoWaitHandle; }
};

}  // namespace platform

#pragma once

// The one place where file result codes are shown: below the cursor, the
// bell, a red line with the code and its message, and a request for a key.
// The key goes back to the caller, which decides whether to retry.

#include <cstdint>

#include "platform/dos/counted_string.h"

// Code 0 shows nothing and leaves answer untouched. Any other code shows the
// block and puts the key that answered it into answer (a key code as
// ReadKeyCode gives it, a letter folded to upper case). hideCancel leaves out
// the hint that ESC cancels.
void ReportIoError(bool hideCancel, std::uint8_t& answer, std::int16_t code);

// The block itself, for a code already looked up; ReportIoError is its caller.
void ShowErrorPrompt(std::int16_t code, CountedString message, bool hideCancel, std::uint8_t& answer);

#pragma once

// The pending I/O result. A failing file step records its code, replacing
// any code already pending; a successful step leaves it. While a code is
// pending, reading and writing through a text channel (the console's
// included) does nothing. The codes are named in platform/runtime/io_codes.h.

#include <cstdint>

#include "platform/runtime/io_codes.h"

// Returns the pending code and resets it to 0.
std::int16_t LastIoResult();

namespace platform {

// What the face's own file and console operations do with it; the system's
// modules only take it, with LastIoResult.
void RecordIoFailure(std::int16_t code);
bool IoResultPending();

}  // namespace platform

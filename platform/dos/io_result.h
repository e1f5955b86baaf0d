#pragma once

// The pending I/O result. A failing file step records its code, replacing
// any code already pending; a successful step leaves it. While a code is
// pending, reading and writing through a text channel (the console's
// included) does nothing.

#include <cstdint>

// Returns the pending code and resets it to 0.
std::int16_t LastIoResult();

namespace platform {

void RecordIoFailure(std::int16_t code);
bool IoResultPending();

}  // namespace platform

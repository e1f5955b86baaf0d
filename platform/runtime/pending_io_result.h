#pragma once

// The pending I/O result behind LastIoResult (platform/dos/io_result.h). A
// failing file step records its code, replacing any code already pending; a
// successful step leaves it. While a code is pending, reading and writing
// through a text channel (the console's included) does nothing.

#include <cstdint>

namespace platform {

void RecordIoFailure(std::int16_t code);
bool IoResultPending();
// The pending code, which is reset to 0.
std::int16_t TakeIoResult();

}  // namespace platform

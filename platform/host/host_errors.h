#pragma once

// Host errors as the file services' result codes (platform/runtime/io_codes.h),
// through one table.

#include <cstdint>

namespace platform {

// The step a host error interrupted: some errors mean different things
// while opening a file and while moving its bytes.
enum class HostStep { Open, Read, Write };

std::int16_t DosCodeForHostError(int hostError, HostStep step);

}  // namespace platform

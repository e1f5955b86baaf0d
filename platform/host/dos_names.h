#pragma once

// DOS file names on the host. A name without a directory lies in the current
// directory; '\' and '/' both separate directories. Every part is matched
// without regard to case, as DOS does; a part that matches nothing keeps the
// spelling it was written with, so a new file gets the name exactly as written.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The host path `name` stands for. Returns 0, or IoPathNotFound when a
// directory on the way does not exist or the name holds a NUL byte.
std::int16_t ResolveDosName(std::string_view name, std::string& hostPath);

}  // namespace platform

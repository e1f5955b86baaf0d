#pragma once

// What the host's file services take and give back: the access asked for,
// an opening (a descriptor, or the result code that refused it), the
// service that opens, and a transfer (how many bytes moved, and the host
// error that stopped it).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

enum class HostAccess { Read, Write, ReadWrite };

struct HostOpening {
    int descriptor = -1;
    std::int16_t code = 0;  // 0 when the file is open
};

// OpenHostFile or CreateHostFile (platform/host/host_files.h).
using HostOpener = HostOpening (*)(std::string_view dosName, HostAccess access);

struct HostTransfer {
    std::size_t moved = 0;
    int hostError = 0;  // 0 when all bytes moved, or reading met the end
};

}  // namespace platform

#pragma once

// The host side of the DOS file services on Windows (platform/host/host_files.h
// and platform/host/dos_names.h, implemented in files.cpp): files through
// the Win32 API, whose names are case-insensitive by themselves, with the
// system's error numbers, which are DOS's own, as the result codes.
//
// A created file is staged as on POSIX: written under a hidden name of its
// own beside the one it is to have (a dot, the name, a dot and six random
// letters or digits, with the hidden attribute), and given the name when it
// is closed, once FlushFileBuffers has put its bytes on the disk, by
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH: the
// name keeps what it had or gets the whole new file. Where no file can be
// made beside it, the existing file is rewritten in place at the close.
//
// The descriptors the file layer holds are small numbers of this module's
// own, each standing for one open handle.

#include <windows.h>

#include <cstddef>
#include <string>

namespace platform::windows {

// How many files are open; for tests.
std::size_t OpenFileCount();

}  // namespace platform::windows

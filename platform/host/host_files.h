#pragma once

// The host side of the DOS file services: opening by DOS name under DOS's
// rules, moving bytes, closing. Failures of opening come back as DOS codes;
// transfers report the host error so the caller can tell a short transfer
// from a failed one.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/host/file_access.h"

namespace platform {

// An existing file. Only regular files and character devices open; anything
// else (a directory above all), and on POSIX the program's own terminal, is
// refused with IoAccessDenied, the terminal with a line on standard error.
// A regular file with no write permission bits is read-only, as DOS's
// attribute: access that writes is refused with IoAccessDenied, whoever asks.
HostOpening OpenHostFile(std::string_view dosName, HostAccess access);

// Creates the file with the name as written, or a new file for the existing
// one that the name matches, under the same rules as OpenHostFile. A new
// regular file is staged (platform/host/posix/staged_file.h): it takes the name
// only when it is closed, and until then the name keeps what it had. Where
// no new file can be made beside an existing one (a directory that may not
// be written, say), the existing file is rewritten in place instead, also
// only at the close; a device is written as it is.
HostOpening CreateHostFile(std::string_view dosName, HostAccess access);

// How an open of `dosName` for `access` would go, found without opening the
// file at all: the code it would be refused with (0 when it would open),
// under the rules above, and whether the name is a regular file.
struct HostFileLook {
    std::int16_t refusal = 0;
    bool regular = false;
};
HostFileLook LookAtHostFile(std::string_view dosName, HostAccess access);

// Move as many of `size` bytes as the host lets through. A device that has
// no bytes or no room yet is waited for; a break (platform/runtime/break_request.h)
// ends that wait and the run, through Halt(255). A write that comes out
// short leaves a created file without its name.
HostTransfer ReadHostFile(int descriptor, void* buffer, std::size_t size);
HostTransfer WriteHostFile(int descriptor, const void* buffer, std::size_t size);

// 0, or the host error that closing reported; the descriptor is gone either
// way. Closing a created file that was written whole gives it its name.
int CloseHostFile(int descriptor);

// Closes quietly; a created file that was not closed yet never takes its name.
void DropHostFile(int descriptor);

// Closes created files that belong together: they take their names all, or
// none does and every name keeps what it had. 0, or the host error of the
// first step that failed; the descriptors are gone either way. For files
// that are devices this is the same as closing each.
int CloseHostFilesTogether(std::span<const int> descriptors);

}  // namespace platform

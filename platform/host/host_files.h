#pragma once

// The host side of the DOS file services: opening by DOS name under DOS's
// rules, moving bytes, closing. Failures of opening come back as DOS codes;
// transfers report the host error so the caller can tell a short transfer
// from a failed one.

#include <cstddef>
#include <string_view>

#include "platform/host/file_access.h"
#include "platform/runtime/io_codes.h"
#include "platform/runtime/pending_io_result.h"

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

// Either of the two above.
using HostOpener = HostOpening (*)(std::string_view dosName, HostAccess access);

// What a file handle's open does with them: a handle bound to no name
// (`assigned` false) is refused with 102; a refusal is recorded as the
// pending I/O result. The descriptor, or -1.
inline int OpenForHandle(bool assigned, std::string_view dosName, HostAccess access, HostOpener open)
{
    const HostOpening opening = assigned ? open(dosName, access) : HostOpening{-1, IoFileNotAssigned};
    if (opening.code != 0)
        RecordIoFailure(opening.code);
    return opening.code == 0 ? opening.descriptor : -1;
}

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

}  // namespace platform

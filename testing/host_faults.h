#pragma once

// Host faults that the test machine cannot produce for real (a disk that
// turns read-only or fails between the creation and the close, a file
// system that keeps no unnamed files), made at the system calls the file
// services make. A test program that links the object library
// rttyoff_host_faults has its calls of open, write, pwrite, fsync, linkat
// and rename pass through here (the linker's --wrap): a call of a kind a
// test has set fails with the error set, and every other goes on to the
// host. The program itself calls the host directly.

#include <cstdint>
#include <string_view>

namespace platform::testing {

enum class HostCall : std::uint8_t {
    OpenForWriting,  // opening a file that exists, to write it
    CreateUnnamed,   // a new file with no name yet (O_TMPFILE)
    CreateNamed,     // a new file under a name of its own (O_CREAT)
    Write,           // writing a regular file
    Sync,            // storing a regular file's bytes on the disk
    Name,            // giving a new file its name (linkat, rename)
};

// Until cleared, every `call` fails with `error`; 0 lets it through again.
void InjectHostError(HostCall call, int error);
// Until cleared, giving a file the name `name` (the last part of the path
// that linkat or rename names) fails with `error`; other names are given.
void InjectNamingError(std::string_view name, int error);
void ClearHostErrors();

}  // namespace platform::testing

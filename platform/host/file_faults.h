#pragma once

// A test seam for the host calls of the file services: a test can make one
// kind of call fail with the error the host would give, for faults the test
// machine cannot produce for real (a disk that turns read-only between the
// creation and the close, a file system that keeps no unnamed files). The
// program never sets a fault; every call then goes to the host.

#include <cstdint>

namespace platform {

enum class HostCall : std::uint8_t {
    OpenForWriting, // opening a file that exists, to write it
    CreateUnnamed,  // a new file with no name yet
    CreateNamed,    // a new file under a hidden name of its own
    Write,
    Sync,           // storing a new file's bytes on the disk
    Name,           // giving a new file its name
};

// 0, or the error a test has set for `call`.
int InjectedHostError(HostCall call);

namespace testing {

// Until cleared, every `call` fails with `error`; with `passing`, only
// those after the first `passing` calls.
void InjectHostError(HostCall call, int error, int passing = 0);
void ClearHostErrors();

}  // namespace testing
}  // namespace platform

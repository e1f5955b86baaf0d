#pragma once

// What the handle of a record file and of a text file share: the DOS file
// name it is bound to and the host file it has open. Its members belong to
// the file services; callers only pass a handle to their operations.

#include "platform/dos/counted_string.h"
#include "platform/host/file_access.h"

struct FileHandle {
    FileHandle() = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    // An open handle is closed quietly; a file it was creating is dropped
    // and never takes its name.
    ~FileHandle();

    void Bind(const CountedString& dosName)
    {
        name = dosName;
        assigned = true;
    }

    // Opens the file it is bound to with `open`; a handle bound to no name
    // is refused with 102. A refusal is recorded as the pending I/O result,
    // and the handle stays closed.
    void Open(platform::HostAccess access, platform::HostOpener open);

    CountedString name;
    bool assigned = false;
    int descriptor = -1;
};

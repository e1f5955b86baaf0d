/*
 * Opens and drops the host file behind a handle; descriptor -1 means closed, and a failed open
 * stores that even when the host returned something else.
 */
#include "platform/dos/file_handle.h"

#include "platform/dos/io_result.h"
#include "platform/host/host_files.h"

FileHandle::~FileHandle()
{
    if (descriptor != -1)
        platform::DropHostFile(descriptor);
}

void FileHandle::Open(platform::HostAccess access, platform::HostOpener open)
{
    const platform::HostOpening opening =
        assigned ? open(name.View(), access) : platform::HostOpening{-1, IoFileNotAssigned};
    if (opening.code != 0)
        platform::RecordIoFailure(opening.code);
    descriptor = opening.code == 0 ? opening.descriptor : -1;
}

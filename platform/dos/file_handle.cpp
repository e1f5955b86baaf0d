/*
 * Drops the host file that a dying handle still has open.
 */
#include "platform/dos/file_handle.h"

#include "platform/host/host_files.h"

FileHandle::~FileHandle()
{
    if (descriptor != -1)
        platform::DropHostFile(descriptor);
}

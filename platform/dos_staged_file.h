#pragma once

// New files are staged: written as a file with no name in the directory where
// they belong, and given their name only when they are closed, once their
// bytes are on the disk. A run killed at any moment leaves the name with what
// it held before or with the whole new file, never with a part of it, and a
// file that is never closed never appears.
//
// Where the file system keeps no unnamed files, the staged file has a hidden
// name of its own: a dot, the name, a dot and six random letters or digits.
// No DOS name matches it, so one that a killed run leaves behind is ignored.

#include <sys/stat.h>

#include <string>

#include "platform/dos_host_io.h"

namespace platform {

// A new file that is to have the host path `path`. `replaced` is the regular
// file that has that name now, or null; the new one gets its permission bits
// and, where the host allows, its owner.
HostOpening StageHostFile(const std::string& path, HostAccess access, const struct stat* replaced);

bool IsStaged(int descriptor);

// Stores the bytes on the disk, gives the file its name and closes it, also
// when a write before had failed: a file that was cut short keeps what was
// stored. Returns 0, or the host error of the first step that failed; the
// descriptor is gone either way. When naming fails the file does not appear.
int CommitStagedFile(int descriptor);

// Closes it without a name: the file never appears.
void DropStagedFile(int descriptor);

}  // namespace platform

#pragma once

// New files are staged: written as a file with no name in the directory where
// they belong, and given their name only when they are closed, once their
// bytes are on the disk. A run killed at any moment leaves the name with what
// it held before or with the whole new file, never with a part of it, and a
// file that is never closed never appears. Nor does one that could not be
// written whole (a full disk, a file-size limit): closing it drops it, and
// the name keeps what it held.
//
// Where the file system keeps no unnamed files, the staged file has a hidden
// name of its own: a dot, the name, a dot and six random letters or digits.
// No DOS name matches it, so one that a killed run leaves behind is ignored.
//
// Where no new file can be made beside the one that has the name (a
// directory that may not be written), that file is rewritten in place: what
// is written is held until the close and only then replaces its bytes.

#include <sys/stat.h>

#include <cstddef>
#include <span>
#include <string>

#include "platform/host/file_access.h"

namespace platform::posix {

// A new file that is to have the host path `path`. `replaced` is the regular
// file that has that name now, or null; the new one gets its permission bits
// and, where the host allows, its owner.
HostOpening StageHostFile(const std::string& path, HostAccess access, const struct stat* replaced);

// The file `descriptor` has open, which has the name now, to be rewritten in
// place. It keeps its bytes until the close.
HostOpening StageInPlace(int descriptor);

bool IsStaged(int descriptor);

// For a file rewritten in place: takes the bytes, to be stored at the close,
// and returns true. False for any other descriptor, whose bytes the caller
// writes itself. Reading such a file gives nothing, as a new file would.
bool HoldStagedBytes(int descriptor, const void* bytes, std::size_t size);
bool HoldsStagedBytes(int descriptor);

// A write to the staged file failed or came out short: it is not whole, and
// the close will not give it the name.
void MarkStagedFileShort(int descriptor);

// Stores the bytes on the disk, gives the file its name and closes it.
// Returns 0, or the host error of the first step that failed; the descriptor
// is gone either way. A file that is not whole, because a write came out
// short (0: that failure was reported by the write) or because its bytes
// could not be stored, does not take the name, which keeps what it had.
int CommitStagedFile(int descriptor);

// Closes it without a name: the file never appears.
void DropStagedFile(int descriptor);

// Commits files that belong together, so that either all take their names
// or none does: each is stored on the disk under a hidden name first, and
// a file a name had is kept aside under one until every new file has its
// name; when a name cannot be given, the names given before it get their
// old files back (or none, where there was none). A file rewritten in
// place gets its old bytes back the same way. Descriptors that are not
// staged are closed. Returns 0, or the host error of the first step that
// failed; the descriptors are gone either way.
int CommitStagedFilesTogether(std::span<const int> descriptors);

}  // namespace platform::posix

#pragma once

// Files of fixed-size records, as DOS programs used them: bound to a name,
// opened for reading and writing or created, moved a whole number of records
// at a time from the current position, closed. Every failure is recorded as
// the pending I/O result (platform/dos/io_result.h); nothing throws. Record steps
// run whether or not a code is pending.

#include <cstdint>

#include "platform/dos/counted_string.h"
#include "platform/dos/file_handle.h"

// The handle a caller keeps, typically in a module-level variable
// (platform/dos/file_handle.h).
struct RecordFile : FileHandle {
    std::uint16_t recordSize = 0;
};

// Binds the handle to a DOS file name; an open handle is closed first.
void AssignFile(RecordFile& file, const CountedString& name);

// The existing file, for reading and writing. A read-only file or a directory
// is refused with 5. An open handle is closed first.
void OpenRecordFile(RecordFile& file, std::uint16_t recordSize);

// Creates the file, or a new, empty one in the place of the existing one,
// then as OpenRecordFile. The new file takes its name when it is closed:
// until then the name keeps what it had, so a run killed in between leaves
// no file cut short. One whose write failed or came out short never takes
// it; the name keeps what it had then too.
void CreateRecordFile(RecordFile& file, std::uint16_t recordSize);

// Fewer whole records than asked record 100 (reading) or 101 (writing); the
// bytes that were read stand in the buffer, and their number in `bytesRead`
// when it is given (up to 65535, as a DOS transfer could move).
void ReadRecords(RecordFile& file, void* buffer, std::uint16_t count, std::uint16_t* bytesRead = nullptr);
void WriteRecords(RecordFile& file, const void* buffer, std::uint16_t count);

// A file created on the handle is stored on the disk and takes its name,
// if it was written whole.
void CloseFile(RecordFile& file);

bool IsOpen(const RecordFile& file);

#pragma once

namespace platform::posix {

// Makes standard input, output and error open descriptors, before the
// program opens anything else: one that was closed (`rttyoff >&-`) would
// otherwise be taken by the next file or device opened, and the final
// screen or a diagnostic would go down the serial line to the receiver.
// A closed one is put back as /dev/null opened the wrong way round, read-
// only for output and write-only for input, so that using it still fails
// as a closed one does, and says so where the program reports failures.
// Returns false when that cannot be done.
bool OpenClosedStandardStreams();

}  // namespace platform::posix

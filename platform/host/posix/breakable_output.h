#pragma once

// Writes to standard output and standard error that wait for their reader
// as a blocking write does, and that a break ends. The break signals are
// held (break_signals.h), so they cannot interrupt a write that blocks in
// the kernel: a pipe nobody empties, a terminal held by flow control. So
// each stream is written through a descriptor of its own that does not
// block (its pipe or terminal opened once more, which leaves the one it
// shares with other programs as it is), and a write that finds no room
// waits in a poll that also wakes on the held signals. A break that comes
// while it waits ends the write with EINTR; one that came before does not
// stop it: the final screen after Ctrl+C is still written.

#include <cstddef>
#include <cstdint>

namespace platform::posix {

enum class OutputKind : std::uint8_t { Unknown, Terminal };

// Decides now how `fd` is written, rather than at its first write: for a
// program that holds its descriptors in a known order (its terminal's
// before any file's). The kind is what the caller knows of it already.
void PrepareOutput(int fd, OutputKind kind = OutputKind::Unknown);

// Writes all `size` bytes to `fd` (standard output or error); false with
// errno set when they could not all be written.
bool WriteOut(int fd, const char* bytes, std::size_t size);

// Standard output and error, as stdio writes them (the usage, the plain
// final screen, the diagnostics), go through WriteOut from now on.
// Standard output is line-buffered on a terminal and fully buffered
// otherwise, standard error unbuffered, as stdio has them.
void MakeStandardStreamsBreakable(bool outputIsTerminal);

}  // namespace platform::posix

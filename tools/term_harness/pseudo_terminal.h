#pragma once

// A program started in a pseudo-terminal of its own, as a login shell starts
// it: a session of its own whose controlling terminal is the pseudo-terminal,
// on its standard input and output; its standard error a pipe of its own;
// no other descriptor and every signal at its default. The one way the
// terminal sessions of the tests and the benchmarks start a program.

#include <optional>
#include <string>
#include <sys/types.h>

#include "tools/term_harness/launcher.h"

namespace term_harness {

struct PseudoTerminal {
    int master = -1;         // the terminal's side; the caller closes it
    std::string deviceName;  // the program's side, /dev/pts/N
};

// A new pseudo-terminal whose window reports `columns` x `rows`; throws
// std::runtime_error when none can be had.
PseudoTerminal OpenPseudoTerminal(int columns, int rows);

struct StartedProgram {
    pid_t pid = -1;
    int errorPipe = -1;  // the reading end of its standard error; the caller closes it
};

// Starts `plan` on `terminal` (a child that shares this memory until its
// exec, as posix_spawn starts one), in `workingDirectory` unless that is
// empty. With `traced` the program stops at its exec for the caller to
// trace (PTRACE_TRACEME). The terminal's side and the error pipe are made
// non-blocking. Throws std::runtime_error when the program cannot start.
StartedProgram StartOnTerminal(const PseudoTerminal& terminal, const ExecPlan& plan,
                               const std::string& workingDirectory, bool traced = false);

// The most memory the process has held at once (VmHWM), in kibibytes;
// nothing once it has ended.
std::optional<long> PeakResidentKibibytes(pid_t pid);

}  // namespace term_harness

#pragma once

// How every run ends. Halt runs the exit chain: it empties the program's
// single exit-handler slot and calls what it held, again and again, so a
// handler that puts back the handler it displaced keeps the chain going.
// Then the run's ending, which the start-up installs once, closes the
// standard channels, gives the terminal back and ends the process with the
// code.
//
// The system's modules reach the slot and Halt through the face
// (platform/dos/exit_chain.h). They live here, below every layer, because
// the layers under the face end a run the same way: a Ctrl-Break noticed
// in a console call or in a wait on a file, standard input that ended.

#include "platform/runtime/exit_status.h"

using ExitProcedure = void (*)();

extern ExitProcedure ExitHandler;

[[noreturn]] void Halt(int code);

namespace platform {

// Beneath the exit chain: closes the standard channels, gives the terminal
// back and ends the process (or a test rig's run) with `code`. It must not
// return.
using RunEnding = void (*)(int code);

// Installs the ending of the run about to start, which is not halting yet.
// Until one is installed, Halt ends the process with std::exit.
void InstallRunEnding(RunEnding ending);

// True from the moment Halt starts: a pending Ctrl-Break must not halt again.
bool Halting();

}  // namespace platform

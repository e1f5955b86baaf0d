#pragma once

// The program's single exit-handler slot and Halt, which ends every run.
//
// Halt empties the slot and calls what it held, again and again, so a
// handler that puts back the handler it displaced keeps the chain going.
// Then it closes the standard channels, which restores the console, and the
// process ends with the code.

#include "platform/runtime/exit_status.h"

using ExitProcedure = void (*)();

extern ExitProcedure ExitHandler;

[[noreturn]] void Halt(int code);

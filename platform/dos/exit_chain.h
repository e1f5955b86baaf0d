#pragma once

// The program's single exit-handler slot and Halt, which ends every run.
//
// Halt empties the slot and calls what it held, again and again, so a
// handler that puts back the handler it displaced keeps the chain going.
// Then it closes the standard channels, which restores the console, and the
// process ends with the code. The slot and Halt are the runtime's
// (platform/runtime/halt.h): the layers under the face end a run with them
// too.

#include "platform/runtime/halt.h"

#pragma once

// Ctrl-Break as a request: the host's break signals and a terminal that has
// gone away only note it (platform/host/posix/break_signals.h); the next
// console call or wait acts on it and ends the run with 255, through the
// exit chain.

namespace platform {

// Safe in a signal handler.
void RequestBreak();
bool BreakRequested();
void ClearBreak();

// A break that CheckBreak would act on.
bool BreakPending();

// Where the host keeps break signals until they are read (POSIX holds them
// in a descriptor that every wait reads): TakeBreaks reads them, for a
// decision that must also see a break that came since the last wait.
void SetBreakTaker(bool (*take)());
void TakeBreaks();
// Halts with 255 when a break is pending (and Halt is not already running).
void CheckBreak();

}  // namespace platform

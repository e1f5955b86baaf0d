#pragma once

// Ctrl-Break as a request: the host's break signals and a terminal that has
// gone away only note it (platform/host/posix/break_handlers.h); the next
// console call or wait acts on it and ends the run with 255, through the
// exit chain.

#include <atomic>

namespace platform {

// Lock-free, so a signal handler may set it; atomic, as Windows' console
// control handler sets it from a thread of its own.
inline std::atomic<bool> breakRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Safe in a signal handler.
inline void RequestBreak()
{
    breakRequested = true;
}

inline bool BreakRequested()
{
    return breakRequested;
}

// A run on the test bench starts without one; a real run never clears it.
inline void ClearBreak()
{
    breakRequested = false;
}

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

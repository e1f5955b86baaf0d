#pragma once

#include <csignal>

// Ctrl-Break. SIGINT (Ctrl+C in a terminal), SIGTERM and SIGHUP only note the
// request; the next console call or pause ends the program through Halt(255),
// so the exit chain runs, the serial port is closed and the terminal restored.

namespace platform {

// Must run before the terminal library starts: it installs handlers of its
// own only where a signal is still at its default, and those skip the exit chain.
void InstallBreakHandlers();

// The signals above, for a wait that lets them through only while it waits.
sigset_t BreakSignals();

void RequestBreak();
bool BreakRequested();
void ClearBreak();

// A break that CheckBreak would act on.
bool BreakPending();
// Halts with 255 when a break is pending (and Halt is not already running).
void CheckBreak();

}  // namespace platform

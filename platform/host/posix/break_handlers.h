#pragma once

#include <csignal>

// Ctrl-Break from the host's signals. SIGINT (Ctrl+C in a terminal) and
// every other signal whose default action would end the process (SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time signals, ...) only note
// the request (platform/runtime/break_request.h); the next console call or
// pause ends the program through Halt(255), so the exit
// chain runs, the serial port is closed and the terminal restored. SIGKILL
// and SIGSTOP cannot be caught; SIGPIPE is ignored, so that output to a
// closed pipe fails as a write, and SIGXFSZ is the file services' own.
//
// The fault signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS,
// SIGABRT) count as a break only when another process sent them (kill,
// sigqueue, tgkill). Raised by a fault, or by the program itself (abort),
// they get the action that was in place before, the default's core dump or
// a sanitizer's report: returning from a real fault would only repeat it.

namespace platform::posix {

// Must run before the terminal library starts: it installs handlers of its
// own only where a signal is still at its default, and those skip the exit chain.
void InstallBreakHandlers();

// The signals above, for a wait that lets them through only while it waits.
sigset_t BreakSignals();

}  // namespace platform::posix

#pragma once

// Ctrl-Break from the host's signals. SIGINT (Ctrl+C in a terminal) and
// every other signal whose default action would end the process (SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time signals, ...) only note
// the request (platform/runtime/break_request.h); the next console call or
// pause ends the program through Halt(255), so the exit chain runs, the
// serial port is closed and the terminal restored. SIGKILL and SIGSTOP
// cannot be caught; SIGPIPE and SIGXFSZ never act, so that output to a
// closed pipe and a write past a file-size limit fail as writes.
//
// They are held (blocked) for the whole run and read from one descriptor,
// a signalfd, that every wait of the program includes: a signal that comes
// at any moment, before a wait or in it, ends the wait at once. A write
// that waits for its reader waits in such a wait too
// (platform/host/posix/breakable_output.h). The terminal's own signals are
// read there as well: the window resized (SIGWINCH), a request to stop the
// job (SIGTSTP) and the job continued (SIGCONT), noted for the console.
//
// The fault signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS,
// SIGABRT) keep handlers of their own: they count as a break only when
// another process sent them (kill, sigqueue, tgkill). Raised by a fault, or
// by the program itself (abort), they get the action that was in place
// before, the default's core dump or a sanitizer's report: returning from a
// real fault would only repeat it.

#include <csignal>

namespace platform::posix {

// Before anything else of the run: the terminal's set-up and the waits
// read what is held here.
void InstallBreakHandlers();

// Readable while a held signal waits to be taken; -1 before the handlers
// are installed, or where the host could not make it (the signals then
// have handlers of their own that end every wait as they come).
int BreakSignalDescriptor();

// Reads the held signals: a terminating one requests a break; the
// terminal's are noted for TakeJobSignals. A stop request nobody watches
// stops the process, as the signal's default does. True when a break came.
bool TakeSignals();

// What the terminal's signals asked for since the last call.
struct JobSignals {
    bool resized = false;
    bool stopRequested = false;
    bool continued = false;
};
JobSignals TakeJobSignals();

// Whether a terminal console acts on the job signals. While none does, a
// stop request stops the process at once. A process that found SIGTSTP
// ignored (started by a shell without job control) keeps ignoring it.
void WatchJobSignals(bool watched);

// Stops the process as a stop request's default action does; returns once
// the job is continued. A process group without a shell to return to is
// not stopped, as the kernel decides for the default action.
void StopAsRequested();

// The terminating signals, held or handled here, for tests.
sigset_t BreakSignals();

}  // namespace platform::posix

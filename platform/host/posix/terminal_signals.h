#pragma once

// The signals a terminal sends its program besides Ctrl-Break: the window
// resized (SIGWINCH), a request to stop the job (SIGTSTP) and the job
// continued (SIGCONT). A handler only notes the signal and wakes whatever
// waits on the wake descriptor; the console acts on it in the program's own
// flow, where ncurses may be called, between two console calls.

#include <csignal>

namespace platform::posix {

struct NotedSignals {
    bool resized = false;
    bool stopRequested = false;
    bool continued = false;
};

class TerminalSignals {
public:
    // Notes how the process found the three signals. Made before ncurses
    // starts, which installs handlers of its own where it finds the default.
    TerminalSignals();
    // Puts back what was found, if Watch has run.
    ~TerminalSignals();
    TerminalSignals(const TerminalSignals&) = delete;
    TerminalSignals& operator=(const TerminalSignals&) = delete;

    // Handles the signals from now on. A stop request is handled only where
    // the process found SIGTSTP at its default: one that ignores it (started
    // by a shell without job control) keeps ignoring it.
    void Watch();
    // The dispositions found, back again.
    void Release();

    // Readable while a signal is noted and not yet taken.
    int WakeDescriptor() const { return wakeRead_; }
    // The signals noted since the last call.
    NotedSignals Take();
    // Stops the process as a stop request's default action does; returns
    // once the process is continued.
    static void StopHere();

private:
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    bool watching_ = false;
    struct sigaction foundResize_ {};
    struct sigaction foundStop_ {};
    struct sigaction foundContinue_ {};
};

}  // namespace platform::posix

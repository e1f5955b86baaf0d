#include "platform/break_signal.h"

#include <csignal>
#include <initializer_list>

#include "platform/exit_chain.h"

namespace platform {
namespace {

constexpr int BreakExitCode = 255;

volatile std::sig_atomic_t breakRequested = 0;

void OnBreakSignal(int)
{
    breakRequested = 1;
}

}  // namespace

void InstallBreakHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnBreakSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait ends so the break is seen at once
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Output to a closed pipe must fail as a write, not kill the process
    // before the serial device is given back.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void RequestBreak()
{
    breakRequested = 1;
}

bool BreakRequested()
{
    return breakRequested != 0;
}

void ClearBreak()
{
    breakRequested = 0;
}

void CheckBreak()
{
    if (breakRequested != 0 && !Halting())
        Halt(BreakExitCode);
}

}  // namespace platform

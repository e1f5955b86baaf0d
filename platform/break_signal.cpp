#include "platform/break_signal.h"

#include <array>
#include <csignal>

#include "platform/exit_chain.h"

namespace platform {
namespace {

constexpr int BreakExitCode = 255;
constexpr std::array BreakSignalNumbers{SIGINT, SIGTERM, SIGHUP};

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
    for (int signal : BreakSignalNumbers)
        sigaction(signal, &action, nullptr);
    // Output to a closed pipe must fail as a write, not kill the process
    // before the serial device is given back.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

sigset_t BreakSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : BreakSignalNumbers)
        sigaddset(&signals, signal);
    return signals;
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

bool BreakPending()
{
    return breakRequested != 0 && !Halting();
}

void CheckBreak()
{
    if (BreakPending())
        Halt(BreakExitCode);
}

}  // namespace platform

#include "platform/host/posix/break_handlers.h"

#include <array>
#include <csignal>
#include <unistd.h>

#include "platform/runtime/break_request.h"

namespace platform::posix {
namespace {

// Whose default action ends the process and that nothing else here owns:
// SIGPIPE is ignored below, and SIGXFSZ is left to the file services, where
// a size limit must fail the write instead.
constexpr std::array TerminatingSignalNumbers{SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                                              SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
// What a fault of the program's own raises; see OnFaultSignal.
constexpr std::array FaultSignalNumbers{SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// The actions the fault signals had before: a sanitizer's report, or the default.
std::array<struct sigaction, NSIG> previousFaultActions{};

void OnBreakSignal(int)
{
    RequestBreak();
}

bool SentByAnotherProcess(const siginfo_t& info)
{
    const bool sent = info.si_code == SI_USER || info.si_code == SI_TKILL || info.si_code == SI_QUEUE;
    return sent && info.si_pid != getpid();
}

void OnFaultSignal(int signal, siginfo_t* info, void*)
{
    if (info != nullptr && SentByAnotherProcess(*info)) {
        RequestBreak();
        return;
    }
    // A real fault happens again as the handler returns, and then meets the
    // action that was there before; a signal the program sent itself is
    // sent again, to be delivered the moment this handler returns.
    sigaction(signal, &previousFaultActions[static_cast<std::size_t>(signal)], nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

template <typename Visit>
void ForEachBreakSignal(Visit visit)
{
    for (int signal : TerminatingSignalNumbers)
        visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        visit(signal);
    for (int signal : FaultSignalNumbers)
        visit(signal);
}

}  // namespace

void InstallBreakHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnBreakSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait ends so the break is seen at once
    for (int signal : TerminatingSignalNumbers)
        sigaction(signal, &action, nullptr);
    // A memory checker may keep a real-time signal for itself and refuse it here.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaction(signal, &action, nullptr);

    struct sigaction fault {};
    fault.sa_sigaction = OnFaultSignal;
    sigemptyset(&fault.sa_mask);
    // On the sanitizer's alternate stack where there is one: a stack
    // overflow leaves no room on the stack that overflowed.
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : FaultSignalNumbers)
        sigaction(signal, &fault, &previousFaultActions[static_cast<std::size_t>(signal)]);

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
    ForEachBreakSignal([&signals](int signal) { sigaddset(&signals, signal); });
    return signals;
}

}  // namespace platform::posix

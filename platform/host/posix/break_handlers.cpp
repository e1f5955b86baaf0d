#include "platform/host/posix/break_handlers.h"

#include <array>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/runtime/break_request.h"

namespace platform::posix {
namespace {

// Whose default action ends the process and that nothing else here owns.
constexpr std::array TerminatingSignalNumbers{SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                                              SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
// What a fault of the program's own raises; see OnFaultSignal.
constexpr std::array FaultSignalNumbers{SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// Held and never read: a write to a closed pipe fails with EPIPE, one past
// a file-size limit with EFBIG (101 for the file services).
constexpr std::array SilencedSignalNumbers{SIGPIPE, SIGXFSZ};
// The signal a fault signal from another process is passed on as, so that
// a wait that is just beginning wakes for it too.
constexpr int PassedOnBreak = SIGTERM;

// The actions the fault signals had before, in FaultSignalNumbers' order: a
// sanitizer's report, or the default.
std::array<struct sigaction, FaultSignalNumbers.size()> previousFaultActions{};

struct sigaction& PreviousFaultAction(int signal)
{
    std::size_t index = 0;
    while (index + 1 < FaultSignalNumbers.size() && FaultSignalNumbers[index] != signal)
        ++index;
    return previousFaultActions[index];
}

int signalDescriptor = -1;
bool jobSignalsWatched = false;

// Set as the signals are taken, or by the handlers where there is no descriptor.
struct NotedJobSignals {
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t stopRequested = 0;
    volatile std::sig_atomic_t continued = 0;
};
NotedJobSignals noted;

void OnBreakSignal(int)
{
    RequestBreak();
}

void OnJobSignal(int signal)
{
    if (signal == SIGWINCH)
        noted.resized = 1;
    else
        noted.continued = 1;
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
        if (signalDescriptor >= 0)
            raise(PassedOnBreak);
        return;
    }
    // A real fault happens again as the handler returns, and then meets the
    // action that was there before; a signal the program sent itself is
    // sent again, to be delivered the moment this handler returns.
    sigaction(signal, &PreviousFaultAction(signal), nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

template <typename Visit>
void ForEachTerminatingSignal(Visit visit)
{
    for (int signal : TerminatingSignalNumbers)
        visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        visit(signal);
}

void InstallFaultHandlers()
{
    struct sigaction fault {};
    fault.sa_sigaction = OnFaultSignal;
    sigemptyset(&fault.sa_mask);
    // On the sanitizer's alternate stack where there is one: a stack
    // overflow leaves no room on the stack that overflowed.
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : FaultSignalNumbers)
        sigaction(signal, &fault, &PreviousFaultAction(signal));
}

// Where no signal descriptor can be made: a handler for each signal, which
// ends the wait it interrupts (no SA_RESTART); a signal just before a wait
// is seen as the wait ends. A stop request then stops the process at once,
// with the terminal as it is, as SIGSTOP does; the continue is noted.
void InstallHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnBreakSignal;
    sigemptyset(&action.sa_mask);
    // A memory checker may keep a real-time signal for itself and refuse it here.
    ForEachTerminatingSignal([&action](int signal) { sigaction(signal, &action, nullptr); });
    action.sa_handler = OnJobSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : SilencedSignalNumbers)
        sigaction(signal, &ignore, nullptr);
}

bool StopRequestsIgnored()
{
    struct sigaction found {};
    sigaction(SIGTSTP, nullptr, &found);
    return (found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN;
}

}  // namespace

void InstallBreakHandlers()
{
    InstallFaultHandlers();
    sigset_t held = BreakSignals();
    sigaddset(&held, SIGWINCH);
    sigaddset(&held, SIGCONT);
    sigaddset(&held, SIGTSTP);
    sigset_t blocked = held;
    for (int signal : SilencedSignalNumbers)
        sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    signalDescriptor = signalfd(-1, &held, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalDescriptor >= 0)
        return;
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    InstallHandlers();
}

int BreakSignalDescriptor()
{
    return signalDescriptor;
}

bool TakeSignals()
{
    if (signalDescriptor < 0)
        return false;
    bool breakCame = false;
    std::array<signalfd_siginfo, 8> taken{};
    for (;;) {
        const ssize_t count = read(signalDescriptor, taken.data(), sizeof taken);
        if (count <= 0)
            return breakCame;
        const std::size_t signals = static_cast<std::size_t>(count) / sizeof(signalfd_siginfo);
        for (std::size_t index = 0; index < signals; ++index) {
            switch (static_cast<int>(taken[index].ssi_signo)) {
            case SIGWINCH:
                noted.resized = 1;
                break;
            case SIGCONT:
                noted.continued = 1;
                break;
            case SIGTSTP:
                // Held, a stop request is queued even where the process
                // found it ignored; its disposition is still that one.
                if (StopRequestsIgnored())
                    break;
                if (jobSignalsWatched)
                    noted.stopRequested = 1;
                else
                    StopAsRequested();
                break;
            default:
                RequestBreak();
                breakCame = true;
                break;
            }
        }
        if (signals < taken.size())
            return breakCame;
    }
}

JobSignals TakeJobSignals()
{
    auto take = [](volatile std::sig_atomic_t& flag) {
        const bool set = flag != 0;
        flag = 0;
        return set;
    };
    JobSignals taken;
    taken.resized = take(noted.resized);
    taken.stopRequested = take(noted.stopRequested);
    taken.continued = take(noted.continued);
    return taken;
}

void WatchJobSignals(bool watched)
{
    jobSignalsWatched = watched;
    TakeJobSignals();  // what came while nobody watched is past
}

void StopAsRequested()
{
    // Held, SIGTSTP keeps its default action, which is what stops the
    // process once it is let through.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    if (signalDescriptor >= 0)
        sigprocmask(SIG_BLOCK, &stop, nullptr);
}

sigset_t BreakSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    ForEachTerminatingSignal([&signals](int signal) { sigaddset(&signals, signal); });
    return signals;
}

}  // namespace platform::posix

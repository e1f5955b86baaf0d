#include "platform/host/posix/terminal_signals.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace platform::posix {
namespace {

struct Noted {
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t stopRequested = 0;
    volatile std::sig_atomic_t continued = 0;
    volatile std::sig_atomic_t wakeDescriptor = -1;
};
Noted noted;

void Wake()
{
    if (noted.wakeDescriptor >= 0) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = write(noted.wakeDescriptor, &wake, 1);
    }
}

void OnSignal(int signal)
{
    const int savedErrno = errno;
    if (signal == SIGWINCH)
        noted.resized = 1;
    else if (signal == SIGTSTP)
        noted.stopRequested = 1;
    else if (signal == SIGCONT)
        noted.continued = 1;
    Wake();
    errno = savedErrno;
}

bool TakeFlag(volatile std::sig_atomic_t& flag)
{
    if (flag == 0)
        return false;
    flag = 0;
    return true;
}

bool AtDefault(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

}  // namespace

TerminalSignals::TerminalSignals()
{
    sigaction(SIGWINCH, nullptr, &foundResize_);
    sigaction(SIGTSTP, nullptr, &foundStop_);
    sigaction(SIGCONT, nullptr, &foundContinue_);
}

TerminalSignals::~TerminalSignals()
{
    Release();
    for (int fd : {wakeRead_, wakeWrite_}) {
        if (fd >= 0)
            close(fd);
    }
}

void TerminalSignals::Watch()
{
    // Made after ncurses has read the terminal's description: where every
    // descriptor is taken, ncurses needs one more than the pipe does. Without
    // the pipe a signal still ends a wait, only not one that is about to begin.
    std::array<int, 2> wake{};
    if (wakeRead_ < 0 && pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = wake[0];
        wakeWrite_ = wake[1];
    }
    noted = Noted{};
    noted.wakeDescriptor = wakeWrite_;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
    if (AtDefault(foundStop_))
        sigaction(SIGTSTP, &action, nullptr);
    else
        sigaction(SIGTSTP, &foundStop_, nullptr);  // over whatever ncurses put there
    watching_ = true;
}

void TerminalSignals::Release()
{
    if (!watching_)
        return;
    watching_ = false;
    sigaction(SIGWINCH, &foundResize_, nullptr);
    sigaction(SIGTSTP, &foundStop_, nullptr);
    sigaction(SIGCONT, &foundContinue_, nullptr);
    noted.wakeDescriptor = -1;
}

NotedSignals TerminalSignals::Take()
{
    // The pipe first: a signal that comes after this is noted again below
    // or stays noted, with its byte in the pipe, for the next look.
    if (wakeRead_ >= 0) {
        std::array<char, 64> drained{};
        while (read(wakeRead_, drained.data(), drained.size()) > 0) {
        }
    }
    NotedSignals taken;
    taken.resized = TakeFlag(noted.resized);
    taken.stopRequested = TakeFlag(noted.stopRequested);
    taken.continued = TakeFlag(noted.continued);
    return taken;
}

void TerminalSignals::StopHere()
{
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    struct sigaction watched {};
    sigaction(SIGTSTP, &standard, &watched);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigset_t before;
    pthread_sigmask(SIG_UNBLOCK, &stop, &before);
    raise(SIGTSTP);  // a process group without a shell to return to is not stopped
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &watched, nullptr);
}

}  // namespace platform::posix

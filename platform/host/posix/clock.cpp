#include "platform/host/posix/clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>

#include "platform/host/posix/break_handlers.h"
#include "platform/host/posix/monotonic_clock.h"
#include "platform/host/posix/prompt_wake_up.h"
#include "platform/runtime/break_request.h"

namespace platform::posix {
namespace {

// How far bus time may run ahead of the host before the machine sleeps.
// Sleeping in slices of this size keeps a polling loop off the CPU, and
// keeps what the devices do within this much of its host time.
constexpr Microseconds BusSlack = 100;

constexpr std::size_t MaxWaitDescriptors = 8;

// Waits up to this long are a character time or so, and end when the
// kernel wakes the program; longer ones end on their deadline.
constexpr Microseconds PreciseWait = 10'000;
// The last stretch of a longer wait, spun out on the clock: more than the
// kernel takes to wake the program on an idle host; at real-time priority
// it is woken at once, and the stretch is shorter.
constexpr Microseconds SpinLead = 600;
constexpr Microseconds PromptSpinLead = 200;

timespec ToTimespec(Microseconds duration)
{
    return timespec{static_cast<time_t>(duration / 1'000'000),
                    static_cast<long>((duration % 1'000'000) * 1000)};
}

}  // namespace

HostClock::HostClock() : origin_(0)
{
    // Waits end when the devices ask: the kernel's default timer slack of
    // 50 us would be added to each character time and to the pause.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    origin_ = HostNow();
}

Microseconds HostClock::HostNow() const
{
    return MonotonicNow() - origin_;
}

Microseconds HostClock::Now()
{
    busTime_ = std::max(busTime_, HostNow());
    return busTime_;
}

void HostClock::Spend(Microseconds duration)
{
    busTime_ = Now() + duration;
    const Microseconds ahead = busTime_ - HostNow();
    if (ahead > BusSlack) {
        timespec pause = ToTimespec(ahead);
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

void HostClock::WaitUntil(Microseconds deadline, std::span<const int> readable)
{
    // Whatever ran since a long wait ended is done: the prompt wake-up
    // asked for it is given back.
    promptness_.Relax();
    std::array<pollfd, MaxWaitDescriptors> fds{};
    std::size_t count = 0;
    for (int fd : readable) {
        if (fd >= 0 && count < fds.size())
            fds[count++] = pollfd{fd, POLLIN, 0};
    }
    const Microseconds now = Now();
    if (deadline <= now || BreakPending())
        return;
    const Microseconds length = deadline - now;
    if (deadline != Forever && length <= PreciseWait) {
        // A short wait (a character time, say) is not worth holding the
        // signals for: a break that came just before it is seen as it ends.
        const timespec rest = ToTimespec(length);
        ppoll(fds.data(), count, &rest, nullptr);
        return;
    }
    // A signal ends the wait with EINTR, which is what the caller wants:
    // it looks at the pending Ctrl-Break before waiting again. One that came
    // after the caller last looked, before the wait began, would be missed
    // and a wait for a key would last for ever; so the break signals are
    // held back while the request is looked at here once more, and ppoll
    // lets them through only as it waits.
    const sigset_t breakSignals = BreakSignals();
    sigset_t whileWaiting;
    pthread_sigmask(SIG_BLOCK, &breakSignals, &whileWaiting);
    if (!BreakPending()) {
        if (deadline == Forever) {
            ppoll(fds.data(), count, nullptr, &whileWaiting);
        } else {
            // The kernel ends a sleep when it gets round to it: up to a
            // thousandth of its length late, and later on a busy host. So
            // a long wait sleeps to just short of its deadline, woken
            // promptly where the host allows it, and spins out the rest on
            // the clock.
            promptness_.Ask();
            const timespec first = ToTimespec(length - (promptness_.Raised() ? PromptSpinLead : SpinLead));
            const int woken = ppoll(fds.data(), count, &first, &whileWaiting);
            while (woken == 0 && HostNow() < deadline && !BreakPending()) {
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &whileWaiting, nullptr);
}

}  // namespace platform::posix

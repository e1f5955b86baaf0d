#include "platform/host/posix/real_clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>

#include "platform/host/posix/break_signals.h"
#include "platform/host/posix/monotonic_clock.h"
#include "platform/runtime/break_request.h"

namespace platform {
namespace {

// How far bus time may run ahead of the host before the machine sleeps.
// Sleeping in slices of this size keeps a polling loop off the CPU, and
// keeps what the devices do within this much of its host time.
constexpr Microseconds BusSlack = 100;

constexpr std::size_t MaxWaitDescriptors = 8;

// Waits up to this long end within a few microseconds of their deadline.
constexpr Microseconds PreciseWait = 10'000;
// A longer wait wakes this fraction of its length early (twice the
// thousandth the kernel may add) and waits out the rest.
constexpr Microseconds EarlyWakeDivisor = 500;

timespec ToTimespec(Microseconds duration)
{
    return timespec{static_cast<time_t>(duration / 1'000'000),
                    static_cast<long>((duration % 1'000'000) * 1000)};
}

}  // namespace

RealClock::RealClock() : origin_(0)
{
    // Waits end when the devices ask: the kernel's default timer slack of
    // 50 us would be added to each character time and to the pause.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    origin_ = HostNow();
}

Microseconds RealClock::HostNow() const
{
    return MonotonicNow() - origin_;
}

Microseconds RealClock::Now()
{
    busTime_ = std::max(busTime_, HostNow());
    return busTime_;
}

void RealClock::Spend(Microseconds duration)
{
    busTime_ = Now() + duration;
    const Microseconds ahead = busTime_ - HostNow();
    if (ahead > BusSlack) {
        timespec pause = ToTimespec(ahead);
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

void RealClock::WaitUntil(Microseconds deadline, std::span<const int> readable)
{
    std::array<pollfd, MaxWaitDescriptors> fds{};
    std::size_t count = 0;
    for (int fd : readable) {
        if (fd >= 0 && count < fds.size())
            fds[count++] = pollfd{fd, POLLIN, 0};
    }
    const Microseconds now = Now();
    if (deadline <= now) {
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
            // The kernel may end a ppoll up to a thousandth of its length
            // late: half a millisecond on the 500 ms pause. A long wait
            // first sleeps to just short of the deadline; the rest is short
            // and so ends on time.
            const Microseconds length = deadline - now;
            const Microseconds early = length > PreciseWait ? length / EarlyWakeDivisor : 0;
            int woken = 0;
            if (early > 0) {
                const timespec first = ToTimespec(length - early);
                woken = ppoll(fds.data(), count, &first, &whileWaiting);
            }
            const Microseconds left = deadline - HostNow();
            if (woken == 0 && left > 0) {
                const timespec rest = ToTimespec(left);
                ppoll(fds.data(), count, &rest, &whileWaiting);
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &whileWaiting, nullptr);
}

}  // namespace platform

#include "platform/host/posix/clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>

#include "platform/host/posix/break_handlers.h"
#include "platform/host/posix/monotonic_clock.h"
#include "platform/host/posix/prompt_wake_up.h"
#include "platform/runtime/break_request.h"

namespace platform::posix {
namespace {

constexpr std::size_t MaxWaitDescriptors = 8;

// Waits up to this long are a character time or so, and end when the
// kernel wakes the program; longer ones end on their deadline.
constexpr Microseconds PreciseWait = 10'000;
// The last stretch of a longer wait, spun out on the clock: more than the
// kernel takes to wake the program on an idle host; at real-time priority
// it is woken at once (within 45 to 70 us of the timer on the machines
// measured), and the stretch is only what covers that.
constexpr Microseconds SpinLead = 600;
constexpr Microseconds PromptSpinLead = 75;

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
    return busTime_.At(HostNow());
}

void HostClock::Spend(Microseconds duration)
{
    if (const Microseconds ahead = busTime_.Spend(HostNow(), duration); ahead > 0) {
        timespec pause = ToTimespec(ahead);
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

WaitResult HostClock::WaitUntil(Microseconds deadline, std::span<const int> readable)
{
    // Whatever ran since a long wait ended is done: the prompt wake-up
    // asked for it is given back.
    promptness_.Relax();
    const Microseconds now = Now();
    if (deadline <= now || BreakPending())
        return AllMayBeReady;
    // The held break signals wake every wait, also one that came before it
    // began: their descriptor stays readable until they are taken.
    std::array<pollfd, MaxWaitDescriptors + 1> fds{};
    std::array<std::size_t, MaxWaitDescriptors> slots{};  // of each entry of `readable`, in fds
    std::size_t count = 0;
    if (const int signals = BreakSignalDescriptor(); signals >= 0)
        fds[count++] = pollfd{signals, POLLIN, 0};
    const std::size_t entries = std::min(readable.size(), MaxWaitDescriptors);
    for (std::size_t entry = 0; entry < entries; ++entry) {
        slots[entry] = count;
        if (readable[entry] >= 0)
            fds[count++] = pollfd{readable[entry], POLLIN, 0};
    }
    const Microseconds length = deadline - now;
    int woken = 0;
    if (deadline == Forever) {
        woken = ppoll(fds.data(), count, nullptr, nullptr);
    } else if (length <= PreciseWait) {
        const timespec rest = ToTimespec(length);
        woken = ppoll(fds.data(), count, &rest, nullptr);
    } else {
        // The kernel ends a sleep when it gets round to it: up to a
        // thousandth of its length late, and later on a busy host. So a
        // long wait sleeps to just short of its deadline, woken promptly
        // where the host allows it, and spins out the rest on the clock.
        promptness_.Ask();
        const timespec first = ToTimespec(length - (promptness_.Raised() ? PromptSpinLead : SpinLead));
        woken = ppoll(fds.data(), count, &first, nullptr);
        if (woken == 0) {
            while (HostNow() < deadline && !BreakPending()) {
            }
            return AllMayBeReady;  // what came while it spun was not looked at
        }
    }
    if (woken < 0)
        return AllMayBeReady;
    if (woken > 0 && fds[0].fd == BreakSignalDescriptor() && (fds[0].revents & POLLIN) != 0)
        TakeSignals();
    // What ppoll found is what each entry has as the wait ends.
    WaitResult mayBeReady = readable.size() > entries ? AllMayBeReady << entries : 0;
    for (std::size_t entry = 0; entry < entries; ++entry) {
        if (readable[entry] >= 0 && fds[slots[entry]].revents != 0)
            mayBeReady |= WaitResult{1} << entry;
    }
    return mayBeReady;
}

}  // namespace platform::posix

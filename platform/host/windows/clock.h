#pragma once

// Machine time on Windows: QueryPerformanceCounter for the time, and a
// high-resolution waitable timer for the waits, so that a wait ends within
// about a millisecond of its deadline. Where the system has no
// high-resolution timer (before Windows 10 1803), an ordinary waitable timer
// with the system's timer period set to 1 ms for the run does the same.

#include <windows.h>

#include <span>

#include "platform/host/bus_time.h"
#include "platform/runtime/clock.h"

namespace platform::windows {

class HostClock final : public Clock {
public:
    // `wake` (an auto-reset event, or null) ends every wait when it is set:
    // the console's break event, so that Ctrl+C acts during a pause.
    explicit HostClock(HANDLE wake = nullptr);
    ~HostClock() override;
    HostClock(const HostClock&) = delete;
    HostClock& operator=(const HostClock&) = delete;

    Microseconds Now() override;
    void Spend(Microseconds duration) override;
    WaitResult WaitUntil(Microseconds deadline, std::span<const WaitHandle> readable) override;

    // Waits until `deadline`, or until one of `handles` (or the wake event)
    // is signalled, whichever comes first.
    void WaitForHandles(Microseconds deadline, std::span<const HANDLE> handles);

    bool HighResolutionTimer() const { return highResolution_; }

private:
    Microseconds HostNow() const;
    // Sleeps on the timer for `duration`, woken early by `handles`. True
    // when a handle (not the timer) ended the wait.
    bool WaitOnTimer(Microseconds duration, std::span<const HANDLE> handles);

    LARGE_INTEGER frequency_{};
    LARGE_INTEGER origin_{};
    HANDLE timer_ = nullptr;
    HANDLE wake_ = nullptr;
    bool highResolution_ = false;
    bool periodRaised_ = false;
    BusTime busTime_;
};

}  // namespace platform::windows

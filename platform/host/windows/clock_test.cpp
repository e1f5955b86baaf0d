// The Windows clock: its time, its waits on the timer and on handles.
// Nothing here bounds how long a wait takes; that is the benchmark's.

#include <gtest/gtest.h>

#include <thread>

#include "platform/host/windows/clock.h"

namespace platform::windows {
namespace {

// Owns a Win32 event that starts unsignalled. Copying is deleted because two owners would close
// the same handle twice.
class Event {
public:
    explicit Event(bool manualReset) : handle_(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE Handle() const { return handle_; }
    void Set() { SetEvent(handle_); }
    // A zero timeout polls without blocking. On an auto-reset event a successful poll also takes
    // the signal, so a second call would return false.
    bool Signalled() const { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

private:
    HANDLE handle_;
};

TEST(HostClock, NeverGoesBackwards)
{
    HostClock clock;
    Microseconds last = clock.Now();
    for (int sample = 0; sample < 10'000; ++sample) {
        const Microseconds now = clock.Now();
        // Equal readings pass, since two calls can fall within one microsecond; only a step back
        // fails.
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(HostClock, AWaitEndsNoEarlierThanItsDeadline)
{
    HostClock clock;
    for (const Microseconds length : {200, 2'000, 20'000}) {
        const Microseconds deadline = clock.Now() + length;
        clock.WaitForHandles(deadline, {});
        EXPECT_GE(clock.Now(), deadline) << "a wait of " << length << " us";
    }
}

TEST(HostClock, SpentTimeIsMachineTimeAtOnce)
{
    HostClock clock;
    const Microseconds before = clock.Now();
    clock.Spend(5'000);
    // Only the clock's reading is checked, not how long Spend slept.
    EXPECT_GE(clock.Now(), before + 5'000);
}

TEST(HostClock, ASignalledHandleEndsAWaitForEver)
{
    HostClock clock;
    Event ready(true);
    std::thread setter([&ready] {
        Sleep(20);
        ready.Set();
    });
    // The event is manual-reset, so it stays set even if the thread signals before the wait
    // begins, and can still be polled afterwards.
    const HANDLE handles[] = {ready.Handle()};
    clock.WaitForHandles(Forever, handles);
    EXPECT_TRUE(ready.Signalled());
    setter.join();
}

TEST(HostClock, AHandleEndsATimedWaitBeforeItsDeadline)
{
    HostClock clock;
    Event ready(true);
    ready.Set();
    const HANDLE handles[] = {ready.Handle()};
    // Far enough off that only the handle, set before the wait, can plausibly end it first.
    const Microseconds deadline = clock.Now() + 3'600'000'000;  // an hour
    clock.WaitForHandles(deadline, handles);
    EXPECT_LT(clock.Now(), deadline);
}

// The break event: Ctrl+C during a pause or a wait for a key.
TEST(HostClock, TheWakeEventEndsEveryWaitOnce)
{
    // Auto-reset: the wait that it ends also clears it, which both expectations below rely on.
    Event wake(false);
    HostClock clock(wake.Handle());
    wake.Set();
    clock.WaitForHandles(Forever, {});
    EXPECT_FALSE(wake.Signalled()) << "the wait took the wake-up";
    const Microseconds deadline = clock.Now() + 2'000;
    clock.WaitForHandles(deadline, {});
    EXPECT_GE(clock.Now(), deadline) << "a wake-up taken does not end the next wait";
}

}  // namespace
}  // namespace platform::windows

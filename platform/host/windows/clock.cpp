#include "platform/host/windows/clock.h"

#include <mmsystem.h>

#include <array>

namespace platform::windows {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

constexpr LONGLONG HundredNanosecondsPerMicrosecond = 10;
constexpr DWORD SystemTimerPeriodMilliseconds = 1;

}  // namespace

HostClock::HostClock(HANDLE wake) : wake_(wake)
{
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&origin_);
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    highResolution_ = timer_ != nullptr;
    if (timer_ == nullptr) {
        // An ordinary timer ticks with the system's timer period, 15.6 ms
        // unless a program asks for less: the 500 ms pause would come out
        // up to that much long.
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        periodRaised_ = timeBeginPeriod(SystemTimerPeriodMilliseconds) == TIMERR_NOERROR;
    }
}

HostClock::~HostClock()
{
    if (timer_ != nullptr) {
        CancelWaitableTimer(timer_);
        CloseHandle(timer_);
    }
    if (periodRaised_)
        timeEndPeriod(SystemTimerPeriodMilliseconds);
}

Microseconds HostClock::HostNow() const
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const LONGLONG ticks = now.QuadPart - origin_.QuadPart;
    const LONGLONG frequency = frequency_.QuadPart;
    // In two parts, so that a long run cannot overflow the product.
    return ticks / frequency * 1'000'000 + ticks % frequency * 1'000'000 / frequency;
}

Microseconds HostClock::Now()
{
    return busTime_.At(HostNow());
}

void HostClock::Spend(Microseconds duration)
{
    if (const Microseconds ahead = busTime_.Spend(HostNow(), duration); ahead > 0)
        WaitOnTimer(ahead, {});
}

WaitResult HostClock::WaitUntil(Microseconds deadline, std::span<const WaitHandle> readable)
{
    WaitForHandles(deadline, readable);
    return AllMayBeReady;
}

bool HostClock::WaitOnTimer(Microseconds duration, std::span<const HANDLE> handles)
{
    std::array<HANDLE, MAXIMUM_WAIT_OBJECTS> waitFor{};
    std::size_t count = 0;
    for (HANDLE handle : handles) {
        if (handle != nullptr && count + 1 < waitFor.size())
            waitFor[count++] = handle;
    }
    const std::size_t handleCount = count;
    LARGE_INTEGER due{};
    due.QuadPart = -duration * HundredNanosecondsPerMicrosecond;  // negative: relative to now
    const bool timerSet = timer_ != nullptr && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != 0;
    if (timerSet)
        waitFor[count++] = timer_;
    const DWORD timeout = timerSet ? INFINITE : static_cast<DWORD>((duration + 999) / 1000);
    const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(count), waitFor.data(), FALSE, timeout);
    if (woken == WAIT_FAILED) {
        // A handle that cannot be waited on: the time is waited out all the same.
        Sleep(static_cast<DWORD>((duration + 999) / 1000));
        return false;
    }
    const bool byHandle = woken < WAIT_OBJECT_0 + handleCount;
    if (byHandle && timerSet)
        CancelWaitableTimer(timer_);
    return byHandle;
}

void HostClock::WaitForHandles(Microseconds deadline, std::span<const HANDLE> handles)
{
    std::array<HANDLE, MAXIMUM_WAIT_OBJECTS - 1> waitFor{};
    std::size_t count = 0;
    for (HANDLE handle : handles) {
        if (handle != nullptr && count + 1 < waitFor.size())
            waitFor[count++] = handle;
    }
    if (wake_ != nullptr)
        waitFor[count++] = wake_;
    const std::span<const HANDLE> wakers(waitFor.data(), count);

    if (deadline <= Now())
        return;
    if (deadline == Forever) {
        if (count > 0)
            WaitForMultipleObjects(static_cast<DWORD>(count), waitFor.data(), FALSE, INFINITE);
        else
            Sleep(INFINITE);
        return;
    }
    // A timer may fire a little before its time; what is left is waited again.
    for (;;) {
        const Microseconds left = deadline - HostNow();
        if (left <= 0 || WaitOnTimer(left, wakers))
            return;
    }
}

}  // namespace platform::windows

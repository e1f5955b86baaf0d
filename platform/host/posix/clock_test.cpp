// The real clock's wait as Ctrl-Break meets it.

#include <gtest/gtest.h>

#include "platform/host/posix/clock.h"
#include "platform/runtime/break_request.h"

namespace platform {
namespace {

constexpr Microseconds LongWait = 30'000'000;
constexpr Microseconds AtOnce = 5'000'000;  // generous: only a wait that ran its course is a fault

// A break signal that came after the caller last looked, before the wait
// began, has been handled already and nothing else would end the wait: a
// wait for a key would last for ever.
TEST(RealClockTest, ABreakRequestedBeforeTheWaitEndsItAtOnce)
{
    posix::HostClock clock;
    RequestBreak();
    const Microseconds start = clock.Now();
    clock.WaitUntil(start + LongWait, {});
    const Microseconds waited = clock.Now() - start;
    ClearBreak();
    EXPECT_LT(waited, AtOnce);
}

}  // namespace
}  // namespace platform

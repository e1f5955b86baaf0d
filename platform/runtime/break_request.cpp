#include "platform/runtime/break_request.h"

#include <atomic>

#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"

namespace platform {
namespace {

// Lock-free, so a signal handler may set it; atomic, as Windows' console
// control handler sets it from a thread of its own.
std::atomic<bool> breakRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool (*breakTaker)() = nullptr;

}  // namespace

void RequestBreak()
{
    breakRequested = true;
}

bool BreakRequested()
{
    return breakRequested;
}

void ClearBreak()
{
    breakRequested = false;
}

bool BreakPending()
{
    return breakRequested && !Halting();
}

void SetBreakTaker(bool (*take)())
{
    breakTaker = take;
}

void TakeBreaks()
{
    if (breakTaker != nullptr)
        breakTaker();
}

void CheckBreak()
{
    if (BreakPending())
        HaltRun(BreakExitCode);
}

}  // namespace platform

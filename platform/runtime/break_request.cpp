#include "platform/runtime/break_request.h"

#include <csignal>

#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"

namespace platform {
namespace {

volatile std::sig_atomic_t breakRequested = 0;

}  // namespace

void RequestBreak()
{
    breakRequested = 1;
}

bool BreakRequested()
{
    return breakRequested != 0;
}

void ClearBreak()
{
    breakRequested = 0;
}

bool BreakPending()
{
    return breakRequested != 0 && !Halting();
}

void CheckBreak()
{
    if (BreakPending())
        HaltRun(BreakExitCode);
}

}  // namespace platform

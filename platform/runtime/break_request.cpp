/*
 * Turns a noted break into a Halt; CheckBreak looks only at the flag, so signals the host still
 * holds need TakeBreaks first.
 */
#include "platform/runtime/break_request.h"

#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"

namespace platform {
namespace {

bool (*breakTaker)() = nullptr;

}  // namespace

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
    // With no taker set, the flag stays as it is.
    if (breakTaker != nullptr)
        breakTaker();
}

void CheckBreak()
{
    if (BreakPending())
        Halt(BreakExitCode);
}

}  // namespace platform

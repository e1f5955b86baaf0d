#include "platform/runtime/break_request.h"

#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"

namespace platform {

bool BreakPending()
{
    return breakRequested && !Halting();
}

void CheckBreak()
{
    if (BreakPending())
        Halt(BreakExitCode);
}

}  // namespace platform

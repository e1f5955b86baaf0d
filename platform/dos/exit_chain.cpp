/*
 * Ends the run by draining a one-slot chain of handlers between BeginHalt and FinishHalt.
 */
#include "platform/dos/exit_chain.h"

#include "platform/runtime/halt.h"

ExitProcedure ExitHandler = nullptr;

void Halt(int code)
{
    platform::BeginHalt();
    while (ExitHandler != nullptr) {
        ExitProcedure handler = ExitHandler;
        // Emptied before the call; doing so afterwards would wipe out a handler that this one puts
        // back.
        ExitHandler = nullptr;
        handler();
    }
    platform::FinishHalt(code);
}

/*
 * Holds one set of hooks and the halting flag; HaltRun hands over to the installed Halt, or
 * without one goes through BeginHalt and FinishHalt itself.
 */
#include "platform/runtime/halt.h"

#include <cstdlib>

namespace platform {
namespace {

[[noreturn]] void ExitProcess(int code)
{
    std::exit(code);
}

HaltHooks hooks{nullptr, nullptr, ExitProcess};
bool halting = false;

}  // namespace

void SetHaltHooks(const HaltHooks& newHooks)
{
    hooks = newHooks;
    // FinishHalt calls endProcess unchecked, so a null one is replaced here.
    if (hooks.endProcess == nullptr)
        hooks.endProcess = ExitProcess;
    // Cleared so that a pending break can halt the next run too.
    halting = false;
}

bool Halting()
{
    return halting;
}

void BeginHalt()
{
    halting = true;
}

void FinishHalt(int code)
{
    if (hooks.closeStandardChannels != nullptr)
        hooks.closeStandardChannels();
    hooks.endProcess(code);
    std::abort();  // the hook ends the process or the run; it never comes back
}

void HaltRun(int code)
{
    if (hooks.halt != nullptr)
        hooks.halt(code);
    BeginHalt();
    FinishHalt(code);
}

}  // namespace platform

#include "platform/dos/exit_chain.h"

#include <cstdlib>

ExitProcedure ExitHandler = nullptr;

namespace platform {
namespace {

[[noreturn]] void ExitProcess(int code)
{
    std::exit(code);
}

HaltHooks hooks{nullptr, ExitProcess};
bool halting = false;

}  // namespace

void SetHaltHooks(const HaltHooks& newHooks)
{
    hooks = newHooks;
    if (hooks.endProcess == nullptr)
        hooks.endProcess = ExitProcess;
    halting = false;
}

bool Halting()
{
    return halting;
}

}  // namespace platform

void Halt(int code)
{
    platform::halting = true;
    while (ExitHandler != nullptr) {
        ExitProcedure handler = ExitHandler;
        ExitHandler = nullptr;
        handler();
    }
    if (platform::hooks.closeStandardChannels != nullptr)
        platform::hooks.closeStandardChannels();
    platform::hooks.endProcess(code);
    std::abort();  // the hook ends the process or the run; it never comes back
}

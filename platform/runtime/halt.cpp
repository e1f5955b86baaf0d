#include "platform/runtime/halt.h"

#include <cstdlib>

ExitProcedure ExitHandler = nullptr;

namespace platform {
namespace {

[[noreturn]] void ExitProcess(int code)
{
    std::exit(code);
}

RunEnding ending = ExitProcess;
bool halting = false;

}  // namespace

void InstallRunEnding(RunEnding newEnding)
{
    ending = newEnding != nullptr ? newEnding : ExitProcess;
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
        const ExitProcedure handler = ExitHandler;
        ExitHandler = nullptr;
        handler();
    }
    platform::ending(code);
    std::abort();  // the ending ends the process or the run; it never comes back
}

#include "platform/runtime/runtime.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

Runtime current;
std::vector<std::string> diagnostics;

template <typename T>
T& Require(T* part, const char* what)
{
    if (part == nullptr) {
        std::fprintf(stderr, "rttyoff: internal error: no %s installed\n", what);
        std::abort();
    }
    return *part;
}

}  // namespace

void InstallRuntime(const Runtime& runtime)
{
    current = runtime;
}

pc::Machine& CurrentMachine()
{
    return Require(current.machine, "machine");
}

Console& CurrentConsole()
{
    return Require(current.console, "console");
}

void DeferDiagnostic(std::string_view line)
{
    diagnostics.emplace_back(line);
}

std::vector<std::string> TakeDiagnostics()
{
    std::vector<std::string> taken;
    taken.swap(diagnostics);
    return taken;
}

}  // namespace platform

/*
 * Keeps one host error number for each kind of host call, set by tests and read through
 * InjectedHostError; 0 means no fault.
 */
#include "platform/host/file_faults.h"

#include <array>
#include <cstddef>

namespace platform {
namespace {

// Name has to stay the last HostCall, or IndexOf runs past the array.
constexpr std::size_t HostCallCount = static_cast<std::size_t>(HostCall::Name) + 1;

std::array<int, HostCallCount> injectedErrors{};

std::size_t IndexOf(HostCall call)
{
    return static_cast<std::size_t>(call);
}

}  // namespace

int InjectedHostError(HostCall call)
{
    return injectedErrors[IndexOf(call)];
}

namespace testing {

void InjectHostError(HostCall call, int error)
{
    injectedErrors[IndexOf(call)] = error;
}

void ClearHostErrors()
{
    injectedErrors.fill(0);
}

}  // namespace testing
}  // namespace platform

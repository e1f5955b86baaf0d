/*
 * Keeps, for each kind of host call, an error to hand out and a count of calls to let through
 * first; the state is global and lasts until cleared.
 */
#include "platform/host/file_faults.h"

#include <array>
#include <cstddef>

namespace platform {
namespace {

// Relies on Name being the last enumerator, so that every kind has a slot.
constexpr std::size_t HostCallCount = static_cast<std::size_t>(HostCall::Name) + 1;

std::array<int, HostCallCount> injectedErrors{};
// Calls that still succeed before the injected error comes.
std::array<int, HostCallCount> callsBeforeError{};

std::size_t IndexOf(HostCall call)
{
    return static_cast<std::size_t>(call);
}

}  // namespace

int InjectedHostError(HostCall call)
{
    const std::size_t index = IndexOf(call);
    // With passing 2, the first two calls return 0 and the third and later ones return the error.
    if (injectedErrors[index] != 0 && callsBeforeError[index] > 0) {
        --callsBeforeError[index];
        return 0;
    }
    return injectedErrors[index];
}

namespace testing {

void InjectHostError(HostCall call, int error, int passing)
{
    injectedErrors[IndexOf(call)] = error;
    callsBeforeError[IndexOf(call)] = passing;
}

void ClearHostErrors()
{
    injectedErrors.fill(0);
    callsBeforeError.fill(0);
}

}  // namespace testing
}  // namespace platform

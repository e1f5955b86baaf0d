#pragma once

// What a wait can wake on: a file descriptor on POSIX, an object handle
// (a HANDLE: an event, the console's input) on Windows. The clock waits on
// a set of them (platform/runtime/clock.h); the console's devices and the
// serial lines name theirs, or NoWaitHandle when there is nothing to wait on.

namespace platform {

#if defined(_WIN32)
using WaitHandle = void*;
inline const WaitHandle NoWaitHandle = nullptr;
#else
using WaitHandle = int;
inline constexpr WaitHandle NoWaitHandle = -1;
#endif

}  // namespace platform

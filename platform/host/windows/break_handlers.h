#pragma once

// Ctrl-Break on the Windows console. The console's control handler takes
// Ctrl+C and Ctrl-Break as Ctrl-Break; the console window closed, the
// user logging off and the system shutting down as a hang-up. Each only
// notes the request and sets the break event: the next console call or
// pause ends the program through Halt(255), so the exit chain runs, the
// serial port is closed and the console restored. The handler runs on a
// thread of its own; for the closing events Windows ends the process once
// it returns, so it waits there for the program to end itself.
//
// The request itself is platform/runtime/break_request.h's.

#include <windows.h>

namespace platform::windows {

// Installs the control handler; before the console is taken over.
void InstallBreakHandlers();

// An auto-reset event set by every break: the clock waits on it, so a wait
// ends at once and the break is acted on. Made at the first call.
HANDLE BreakEvent();

// True once the console window was closed (or the session is ending).
bool ConsoleHungUp();

}  // namespace platform::windows

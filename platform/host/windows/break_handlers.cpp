#include "platform/host/windows/break_handlers.h"

#include <atomic>

#include "platform/runtime/break_request.h"

namespace platform {
namespace {

std::atomic<bool> hungUp{false};

HANDLE MakeBreakEvent()
{
    return CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

void NoteBreak()
{
    RequestBreak();
    SetEvent(windows::BreakEvent());
}

BOOL WINAPI OnConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        NoteBreak();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        hungUp = true;
        NoteBreak();
        // Returning lets Windows end the process before the exit chain has
        // run; the program ends itself meanwhile (Windows allows a few
        // seconds before it ends the process anyway).
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

namespace windows {

void InstallBreakHandlers()
{
    BreakEvent();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

HANDLE BreakEvent()
{
    static const HANDLE event = MakeBreakEvent();
    return event;
}

bool ConsoleHungUp()
{
    return hungUp;
}

}  // namespace windows
}  // namespace platform

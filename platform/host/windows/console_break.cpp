#include "platform/host/windows/console_break.h"

#include <atomic>

#include "platform/exit_chain.h"

namespace platform {
namespace {

constexpr int BreakExitCode = 255;

std::atomic<bool> breakRequested{false};
std::atomic<bool> hungUp{false};

HANDLE MakeBreakEvent()
{
    return CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

BOOL WINAPI OnConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        RequestBreak();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        hungUp = true;
        RequestBreak();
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

void InstallBreakHandlers()
{
    windows::BreakEvent();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RequestBreak()
{
    breakRequested = true;
    SetEvent(windows::BreakEvent());
}

bool BreakRequested()
{
    return breakRequested;
}

void ClearBreak()
{
    breakRequested = false;
}

bool BreakPending()
{
    return breakRequested && !Halting();
}

void CheckBreak()
{
    if (BreakPending())
        Halt(BreakExitCode);
}

namespace windows {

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

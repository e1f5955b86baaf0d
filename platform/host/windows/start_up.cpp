/*
 * Assembles the emulated PC on a Windows host and hands it to the runtime. The command line
 * decides how the two serial lines are wired, and they are built first because both the
 * command-line answers and the machine need them. Clock, machine, display, keyboard and console
 * follow, each built on earlier ones. They are static because the runtime keeps pointers to them
 * after StartUp returns; being destroyed in reverse order, the machine can still shut down its
 * lines.
 */
#include "platform/host/start_up.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/host/answer_command_line.h"
#include "platform/console/console_core.h"
#include "platform/host/command_line.h"
#include "platform/host/port_wiring.h"
#include "platform/host/windows/serial_line.h"
#include "platform/host/windows/break_handlers.h"
#include "platform/host/windows/keyboard.h"
#include "platform/host/windows/clock.h"
#include "platform/host/windows/console.h"
#include "platform/pc/flow_control.h"
#include "platform/pc/machine.h"
#include "platform/host/run_ends.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/runtime.h"
#include "platform/console/plain_display.h"

namespace platform {
namespace {

// The arguments with Windows' own way of asking for help, /?, as --help.
std::vector<char*> WithWindowsHelp(int argc, char** argv)
{
    // Static, because the returned vector holds a pointer to it after this function has ended.
    static char help[] = "--help";
    std::vector<char*> arguments(argv, argv + argc);
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (std::strcmp(arguments[index], "/?") == 0)
            arguments[index] = help;
    }
    arguments.push_back(nullptr);
    return arguments;
}

bool ConsoleInput()
{
    DWORD mode = 0;
    // GetConsoleMode fails on a handle that is no console, so input from a file or pipe gives
    // false.
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace

void StartUp(int argc, char** argv)
{
    windows::InstallBreakHandlers();
    std::vector<char*> arguments = WithWindowsHelp(argc, argv);
    const CommandLine line = ParseCommandLine(argc, arguments.data());
    EnterStationDirectory(line);
    const PortWiring wiring = WirePorts(line);
    static const std::unique_ptr<pc::SerialLine> com1 =
        pc::WithFlowControl(std::make_unique<windows::HostSerialLine>(wiring[0].device), FlowOf(line));
    static const std::unique_ptr<pc::SerialLine> com2 =
        pc::WithFlowControl(std::make_unique<windows::HostSerialLine>(wiring[1].device), FlowOf(line));
    AnswerTheCommandLine(line, wiring, WiredLines{com1.get(), com2.get()});

    static windows::HostClock clock(windows::BreakEvent());
    static pc::Machine machine(clock, com1.get(), com2.get());

    const bool consoleInput = ConsoleInput();
    static windows::StreamKeyboard streamKeyboard(GetStdHandle(STD_INPUT_HANDLE));
    Display* display = nullptr;
    Keyboard* keyboard = &streamKeyboard;
    // Where standard output is not the console, the screen goes out as
    // plain lines at the end, in UTF-8, as on Linux.
    static const std::unique_ptr<windows::HostConsole> windowsConsole = windows::HostConsole::Open(consoleInput);
    // Screen and keyboard are chosen separately: with piped input and a console for output, the
    // console displays while streamKeyboard goes on reading the pipe.
    if (windowsConsole != nullptr) {
        display = windowsConsole.get();
        if (consoleInput)
            keyboard = windowsConsole.get();
    } else {
        static PlainDisplay plain(stdout, true);
        display = &plain;
    }
    static Console console(*display, *keyboard, machine, clock);

    InstallRuntime(Runtime{&machine, &console});
    InstallRunEnding(EndRun);
    SayAtTheEnd(line.verbose);
}

}  // namespace platform

#include "platform/start_up.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/break_signal.h"
#include "platform/clock.h"
#include "platform/console_core.h"
#include "platform/exit_chain.h"
#include "platform/pc/host_serial_line.h"
#include "platform/pc/machine.h"
#include "platform/plain_display.h"
#include "platform/runtime.h"
#include "platform/script_keyboard.h"
#include "platform/terminal_console.h"
#include "platform/terminal_type.h"

namespace platform {
namespace {

// The cabling of the emulated PC: which host device each serial port reaches.
std::string WiredDevice(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return (value != nullptr && *value != '\0') ? value : fallback;
}

void CloseStandardChannels()
{
    CurrentConsole().Close();
    std::fflush(stdout);
}

[[noreturn]] void EndProcess(int code)
{
    pc::Machine& machine = CurrentMachine();
    machine.Shutdown();
    for (const std::string& problem : machine.LineProblems())
        std::fprintf(stderr, "rttyoff: %s\n", problem.c_str());
    for (const std::string& line : TakeDiagnostics())
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace

void StartUp()
{
    InstallBreakHandlers();
    std::setlocale(LC_ALL, "");
    const bool utf8 = std::string(nl_langinfo(CODESET)) == "UTF-8";

    static RealClock clock;
    static pc::HostSerialLine com1(WiredDevice("RTTYOFF_COM1", "/dev/ttyS0"));
    static pc::HostSerialLine com2(WiredDevice("RTTYOFF_COM2", "/dev/ttyS1"));
    static pc::Machine machine(clock, &com1, &com2);

    Display* display = nullptr;
    Keyboard* keyboard = nullptr;
    static StreamKeyboard streamKeyboard(STDIN_FILENO);
    const bool terminalInput = isatty(STDIN_FILENO) != 0;
    bool terminalOutput = isatty(STDOUT_FILENO) != 0;
    if (terminalOutput) {
        // Drawn on a terminal that cannot place its cursor, the screen would
        // come out as a jumble; it is written as a log would get it instead,
        // and the keys are read as from a script. Said at once: nothing else
        // shows until the end.
        if (const auto reason = TerminalCannotDraw()) {
            std::fprintf(stderr, "rttyoff: %s; the screen is written as plain lines when the program ends\n",
                         reason->c_str());
            terminalOutput = false;
        }
    }
    if (terminalOutput) {
        // Where ncurses cannot start, the screen goes out as plain lines too.
        static const std::unique_ptr<TerminalConsole> terminal = TerminalConsole::Open(terminalInput);
        terminalOutput = terminal != nullptr;
        if (terminalOutput) {
            display = terminal.get();
            keyboard = terminalInput ? static_cast<Keyboard*>(terminal.get()) : &streamKeyboard;
        }
    }
    if (!terminalOutput) {
        static PlainDisplay plain(stdout, utf8);
        display = &plain;
        keyboard = &streamKeyboard;
    }
    static Console console(*display, *keyboard, machine, clock);

    InstallRuntime(Runtime{&clock, &machine, &console});
    SetHaltHooks(HaltHooks{CloseStandardChannels, EndProcess});
}

}  // namespace platform

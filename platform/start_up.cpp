#include "platform/start_up.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/console/console_core.h"
#include "platform/host/command_line.h"
#include "platform/host/network/device_url.h"
#include "platform/host/network/network_serial_line.h"
#include "platform/host/port_wiring.h"
#include "platform/host/posix/break_signals.h"
#include "platform/host/posix/breakable_output.h"
#include "platform/host/posix/host_serial_line.h"
#include "platform/host/posix/own_terminal.h"
#include "platform/host/posix/real_clock.h"
#include "platform/host/posix/standard_streams.h"
#include "platform/host/posix/stream_keyboard.h"
#include "platform/host/posix/tcp_socket.h"
#include "platform/host/posix/user_locale.h"
#include "platform/pc/machine.h"
#include "platform/run_ends.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/runtime.h"
#include "platform/terminal/plain_display.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal/terminal_type.h"

namespace platform {
namespace {

// A standard stream that cannot be made safe: the receiver was not switched.
constexpr int StreamsUnusableExitCode = NotSwitchedExitCode;

// A host serial device, or a port on the network when the device is a URL.
std::unique_ptr<pc::SerialLine> WireLine(const std::string& device, Clock& clock)
{
    if (network::IsUrl(device))
        return std::make_unique<network::NetworkSerialLine>(device, clock, posix::MakeTcpSocket());
    return std::make_unique<HostSerialLine>(device);
}

}  // namespace

void StartUp(int argc, char** argv)
{
    if (!OpenClosedStandardStreams()) {
        // Standard error is either its own or still closed: safe to try.
        std::fputs("rttyoff: a standard stream is closed and /dev/null cannot take its place\n", stderr);
        std::exit(StreamsUnusableExitCode);
    }
    InstallBreakHandlers();
    SetBreakTaker(TakeSignals);
    bool terminalOutput = StandardStreamIsTerminal(STDOUT_FILENO);
    MakeStandardStreamsBreakable(terminalOutput);
    const CommandLine line = ParseCommandLine(argc, argv);
    const PortWiring wiring = WirePorts(line);
    AnswerTheCommandLine(line, wiring);

    static RealClock clock;
    static const std::unique_ptr<pc::SerialLine> com1 = WireLine(wiring[0].device, clock);
    static const std::unique_ptr<pc::SerialLine> com2 = WireLine(wiring[1].device, clock);
    static pc::Machine machine(clock, com1.get(), com2.get());

    Display* display = nullptr;
    Keyboard* keyboard = nullptr;
    static StreamKeyboard streamKeyboard(STDIN_FILENO);
    const bool terminalInput = StandardStreamIsTerminal(STDIN_FILENO);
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
        // Where the terminal cannot be drawn on, the screen goes out as plain lines too.
        static const std::unique_ptr<TerminalConsole> terminal = TerminalConsole::Open(terminalInput);
        terminalOutput = terminal != nullptr;
        if (terminalOutput) {
            display = terminal.get();
            keyboard = terminalInput ? static_cast<Keyboard*>(terminal.get()) : &streamKeyboard;
        }
    }
    if (!terminalOutput) {
        static PlainDisplay plain(stdout, UserLocaleIsUtf8);
        display = &plain;
        keyboard = &streamKeyboard;
    }
    static Console console(*display, *keyboard, machine, clock);

    InstallRuntime(Runtime{&clock, &machine, &console});
    InstallRunEnding();
}

}  // namespace platform

#include "platform/host/start_up.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/console/console_core.h"
#include "platform/console/plain_display.h"
#include "platform/host/answer_command_line.h"
#include "platform/host/command_line.h"
#include "platform/host/network/device_url.h"
#include "platform/host/network/network_serial_line.h"
#include "platform/host/port_wiring.h"
#include "platform/host/posix/break_handlers.h"
#include "platform/host/posix/breakable_output.h"
#include "platform/host/posix/clock.h"
#include "platform/host/posix/console.h"
#include "platform/host/posix/keyboard.h"
#include "platform/host/posix/own_terminal.h"
#include "platform/host/posix/serial_line.h"
#include "platform/host/posix/standard_streams.h"
#include "platform/host/posix/tcp_socket.h"
#include "platform/host/posix/telnet_library.h"
#include "platform/host/posix/terminal_type.h"
#include "platform/host/posix/user_locale.h"
#include "platform/host/run_ends.h"
#include "platform/pc/flow_control.h"
#include "platform/pc/machine.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/runtime.h"

namespace platform {
namespace {

// A standard stream that cannot be made safe: the receiver was not switched.
constexpr int StreamsUnusableExitCode = NotSwitchedExitCode;

// A host serial device, or a port on the network when the device is a URL,
// with the flow control asked for. Nothing is opened yet.
std::unique_ptr<pc::SerialLine> WireLine(const std::string& device, pc::FlowControl flow, Clock& clock)
{
    if (network::IsUrl(device))
        return pc::WithFlowControl(std::make_unique<network::NetworkSerialLine>(device, clock, posix::MakeTcpSocket(),
                                                                                posix::LoadTelnetLibrary),
                                   flow);
    return pc::WithFlowControl(std::make_unique<posix::HostSerialLine>(device), flow);
}

}  // namespace

void StartUp(int argc, char** argv)
{
    if (!posix::OpenClosedStandardStreams()) {
        // Standard error is either its own or still closed: safe to try.
        std::fputs("rttyoff: a standard stream is closed and /dev/null cannot take its place\n", stderr);
        std::exit(StreamsUnusableExitCode);
    }
    posix::InstallBreakHandlers();
    SetBreakTaker(posix::TakeSignals);
    bool terminalOutput = posix::StandardStreamIsTerminal(STDOUT_FILENO);
    posix::MakeStandardStreamsBreakable(terminalOutput);
    const CommandLine line = ParseCommandLine(argc, argv);
    EnterStationDirectory(line);
    const PortWiring wiring = WirePorts(line);

    static posix::HostClock clock;
    static const std::unique_ptr<pc::SerialLine> com1 = WireLine(wiring[0].device, FlowOf(line), clock);
    static const std::unique_ptr<pc::SerialLine> com2 = WireLine(wiring[1].device, FlowOf(line), clock);
    AnswerTheCommandLine(line, wiring, WiredLines{com1.get(), com2.get()});

    static pc::Machine machine(clock, com1.get(), com2.get());

    Display* display = nullptr;
    Keyboard* keyboard = nullptr;
    static posix::StreamKeyboard streamKeyboard(STDIN_FILENO);
    const bool terminalInput = posix::StandardStreamIsTerminal(STDIN_FILENO);
    if (terminalOutput) {
        // Drawn on a terminal that cannot place its cursor, the screen would
        // come out as a jumble; it is written as a log would get it instead,
        // and the keys are read as from a script. Said at once: nothing else
        // shows until the end.
        if (const auto reason = posix::TerminalCannotDraw()) {
            std::fprintf(stderr, "rttyoff: %s; the screen is written as plain lines when the program ends\n",
                         reason->c_str());
            terminalOutput = false;
        }
    }
    if (terminalOutput) {
        // Where the terminal cannot be drawn on, the screen goes out as plain lines too.
        static const std::unique_ptr<posix::HostConsole> terminal = posix::HostConsole::Open(terminalInput);
        terminalOutput = terminal != nullptr;
        if (terminalOutput) {
            display = terminal.get();
            keyboard = terminalInput ? static_cast<Keyboard*>(terminal.get()) : &streamKeyboard;
        }
    }
    if (!terminalOutput) {
        static PlainDisplay plain(stdout, posix::UserLocaleIsUtf8);
        display = &plain;
        keyboard = &streamKeyboard;
    }
    static Console console(*display, *keyboard, machine, clock);

    InstallRuntime(Runtime{&machine, &console});
    InstallRunEnding(EndRun);
    SayAtTheEnd(line.verbose);
}

}  // namespace platform

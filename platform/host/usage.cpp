#include "platform/host/usage.h"

namespace platform {
namespace {

constexpr const char* Description =
    "Usage: rttyoff [OPTION]...\n"
    "       rttyoff --show [OPTION]...\n"
    "       rttyoff --setup --port N --model M --gmt-hour H [--kiwa]\n"
    "               [--colour | --mono] [OPTION]...\n"
    "Takes a model 525 or 535 receiver out of RTTY output mode: sends it H1 and\n"
    "X0, then after half a second H0, over a serial line, says so on the screen,\n"
    "and ends. The first run asks for the station settings.\n"
    "\n"
    "Files, in the station's directory (the current one, or DIR of -C):\n"
    "  CONFIG.DAT     the station settings (port, receiver model, KIWA MAP unit,\n"
    "                 GMT offset); asked for and made when missing\n"
    "  @MONITOR.DAT   the screen, C for colour; asked for and made when missing\n"
    "\n"
    "Options:\n"
    "      --com1 DEVICE  wire COM1 to DEVICE for this run (overrides RTTYOFF_COM1)\n"
    "      --com2 DEVICE  wire COM2 to DEVICE for this run (overrides RTTYOFF_COM2)\n"
#if defined(_WIN32)
    "                     DEVICE is a serial port: COM1, COM2, ... (\\\\.\\COMn);\n"
    "                     ports on the network (rfc2217://, socket://) are not\n"
    "                     in the Windows build\n"
#else
    "                     DEVICE is a serial device, or a port on the network:\n"
    "                     rfc2217://HOST:PORT (RFC 2217) or socket://HOST:PORT\n"
#endif
    "      --flow hard    each byte waits for the receiver's CTS (the default)\n"
    "      --flow none    bytes go without waiting for CTS: for a cable with\n"
    "                     TX, RX and ground only, where CTS never rises\n"
    "  -C, --directory DIR  the station's files are in DIR (changed to first,\n"
    "                     so a relative DEVICE is found from there too)\n"
    "  -v, --verbose      say on standard error, at the end, what was done\n"
    "      --show         show what a run would do (port, device, model, speed,\n"
    "                     KIWA MAP, GMT offset, screen, flow), and end; nothing\n"
    "                     is sent, written or created, and no device is opened\n"
    "      --setup        write CONFIG.DAT and @MONITOR.DAT as the first run's\n"
    "                     questions would for these answers, and end; both\n"
    "                     files or neither, and nothing is sent:\n"
    "        --port N       0 for a demonstration run (sends nothing), 1 for\n"
    "                       COM1, 2 for COM2; 3 and 4 open COM1\n"
    "        --model M      525 or 535\n"
    "        --gmt-hour H   the hour now in GMT, 0 to 23\n"
    "        --kiwa         a KIWA MAP unit is fitted (model 525 only)\n"
    "        --colour, --mono  the screen; without either an existing\n"
    "                       @MONITOR.DAT is kept, a missing one made monochrome\n"
    "  -h, --help         show this text and end\n"
    "  -V, --version      show the version and end\n"
    "\n"
    "Exit status:\n"
    "  0    the commands were sent and taken; a demonstration run (port 0);\n"
    "       ESC in the interview; --show of settings a run can use; --setup\n"
    "       done\n"
    "  1    the receiver was not switched: Com port failure, the commands not\n"
    "       taken, an unknown receiver model, the settings not loaded; --show\n"
    "       of settings a run cannot use; --setup's files not written; this\n"
    "       text, the version or --show could not be written\n"
    "  2    a bad command line, a bad value for --setup, a -C DIR not there\n"
    "  255  Ctrl+C or another signal that ends the program, the terminal gone,\n"
    "       standard input ended while a key was awaited\n"
    "\n"
    "Wiring in force now:\n";

}  // namespace

std::string WiringLine(const PortWire& wire)
{
    return std::string("  ") + wire.port + "  " + wire.device + " (" + wire.origin + "): " + DeviceState(wire.device);
}

std::string FlowControlText(pc::FlowControl flow, bool given)
{
    const std::string origin = given ? " (--flow): " : " (default): ";
    if (flow == pc::FlowControl::None)
        return "none" + origin + "bytes go without waiting for CTS";
    return "hard" + origin + "each byte waits for the receiver's CTS";
}

std::string UsageText(const PortWiring& wiring, pc::FlowControl flow, bool flowGiven)
{
    std::string text = Description;
    for (const PortWire& wire : wiring)
        text += WiringLine(wire) + "\n";
    text += "  flow  " + FlowControlText(flow, flowGiven) + "\n";
    return text;
}

std::string VersionText()
{
    return std::string("rttyoff ") + RTTYOFF_VERSION;
}

}  // namespace platform

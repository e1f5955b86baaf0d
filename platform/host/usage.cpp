/*
 * Builds the usage and version texts as strings and leaves the printing to the caller. The usage
 * is a fixed description, partly chosen at compile time, followed by one line for each wire of the
 * wiring passed in.
 */
#include "platform/host/usage.h"

namespace platform {
namespace {

// Adjacent literals join into one string, with the DEVICE paragraph picked by platform. The string
// has to end with the wiring heading and its newline, because UsageText appends the wires straight
// after it.
constexpr const char* Description =
    "Usage: rttyoff [OPTION]...\n"
    "Takes a model 525 or 535 receiver out of RTTY output mode: sends it H1 and\n"
    "X0, then after half a second H0, over a serial line, says so on the screen,\n"
    "and ends. The first run asks for the station settings.\n"
    "\n"
    "Files, in the current directory:\n"
    "  CONFIG.DAT     the station settings (port, receiver model, KIWA MAP unit,\n"
    "                 GMT offset); asked for and made when missing\n"
    "  @MONITOR.DAT   the screen, C for colour; asked for and made when missing\n"
    "\n"
    "Options:\n"
    "      --com1 DEVICE  wire COM1 to DEVICE for this run (over RTTYOFF_COM1)\n"
    "      --com2 DEVICE  wire COM2 to DEVICE for this run (over RTTYOFF_COM2)\n"
#if defined(_WIN32)
    "                     DEVICE is a serial port: COM1, COM2, ... (\\\\.\\COMn);\n"
    "                     ports on the network (rfc2217://, socket://) are not\n"
    "                     in the Windows build\n"
#else
    "                     DEVICE is a serial device, or a port on the network:\n"
    "                     rfc2217://HOST:PORT (RFC 2217) or socket://HOST:PORT\n"
#endif
    "  -h, --help         show this text and end\n"
    "  -V, --version      show the version and end\n"
    "\n"
    "Exit status:\n"
    "  0    the commands were sent and taken; a demonstration run (port 0);\n"
    "       ESC in the interview\n"
    "  1    the receiver was not switched: Com port failure, the commands not\n"
    "       taken, an unknown receiver model, the settings not loaded; this\n"
    "       text or the version could not be written\n"
    "  2    a bad command line\n"
    "  255  Ctrl+C or another signal that ends the program, the terminal gone,\n"
    "       standard input ended while a key was awaited\n"
    "\n"
    "Wiring in force now:\n";

}  // namespace

std::string UsageText(const PortWiring& wiring)
{
    std::string text = Description;
    // DeviceState is asked while each line is built, so the text tells how the devices stand at
    // this call and may differ from one call to the next.
    for (const PortWire& wire : wiring)
        text += std::string("  ") + wire.port + "  " + wire.device + " (" + wire.origin + "): " +
                DeviceState(wire.device) + "\n";
    return text;
}

std::string VersionText()
{
    // The std::string comes first so that + joins text; two bare literals cannot be added.
    return std::string("rttyoff ") + RTTYOFF_VERSION;
}

}  // namespace platform

/*
 * Settles each serial port's host device by walking one table of ports, and records beside the
 * device which source named it.
 */
#include "platform/host/port_wiring.h"

#include <cstdlib>

namespace platform {
namespace {

struct PortCabling {
    const char* port;
    const char* option;
    const char* variable;
};

// Row order matters: the row's index also picks the entry in line.devices and HostDefaultDevice,
// where 0 is COM1.
constexpr std::array<PortCabling, CabledPortCount> Cabling{{
    {"COM1", "--com1", "RTTYOFF_COM1"},
    {"COM2", "--com2", "RTTYOFF_COM2"},
}};

}  // namespace

PortWiring WirePorts(const CommandLine& line)
{
    PortWiring wiring;
    for (std::size_t index = 0; index < Cabling.size(); ++index) {
        const PortCabling& cabling = Cabling[index];
        // A variable set but empty counts as unset, so the default applies.
        const char* variable = std::getenv(cabling.variable);
        if (line.devices[index])
            wiring[index] = PortWire{cabling.port, *line.devices[index], cabling.option};
        else if (variable != nullptr && *variable != '\0')
            wiring[index] = PortWire{cabling.port, variable, cabling.variable};
        else
            wiring[index] = PortWire{cabling.port, HostDefaultDevice(index), "default"};
    }
    return wiring;
}

}  // namespace platform

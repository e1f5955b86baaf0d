#include "platform/host/port_wiring.h"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

#include "platform/host/network/device_url.h"

namespace platform {
namespace {

struct PortCabling {
    const char* port;
    const char* option;
    const char* variable;
    const char* fallback;
};

constexpr std::array<PortCabling, CabledPortCount> Cabling{{
    {"COM1", "--com1", "RTTYOFF_COM1", "/dev/ttyS0"},
    {"COM2", "--com2", "RTTYOFF_COM2", "/dev/ttyS1"},
}};

// A kind of device name, and how to tell, without opening it, whether such
// a device is there. The first kind that claims a name describes it.
struct DeviceKind {
    bool (*claims)(std::string_view device);
    const char* (*state)(const std::string& device);
};

bool AnyName(std::string_view)
{
    return true;
}

// A device node: a character device counts as present.
const char* NodeState(const std::string& device)
{
    struct stat info {};
    if (stat(device.c_str(), &info) != 0)
        return "missing";
    return S_ISCHR(info.st_mode) ? "present" : "not a serial device";
}

bool NetworkName(std::string_view device)
{
    return network::IsUrl(device);
}

// A port on the network: not connected to find out; only its URL is read.
const char* NetworkState(const std::string& device)
{
    return network::ReadDeviceUrl(device).url ? "network" : "not a valid network address";
}

constexpr DeviceKind DeviceKinds[] = {
    {NetworkName, NetworkState},
    {AnyName, NodeState},
};

}  // namespace

PortWiring WirePorts(const CommandLine& line)
{
    PortWiring wiring;
    for (std::size_t index = 0; index < Cabling.size(); ++index) {
        const PortCabling& cabling = Cabling[index];
        const char* variable = std::getenv(cabling.variable);
        if (line.devices[index])
            wiring[index] = PortWire{cabling.port, *line.devices[index], cabling.option};
        else if (variable != nullptr && *variable != '\0')
            wiring[index] = PortWire{cabling.port, variable, cabling.variable};
        else
            wiring[index] = PortWire{cabling.port, cabling.fallback, "default"};
    }
    return wiring;
}

std::string DeviceState(const std::string& device)
{
    for (const DeviceKind& kind : DeviceKinds) {
        if (kind.claims(device))
            return kind.state(device);
    }
    return "missing";
}

}  // namespace platform

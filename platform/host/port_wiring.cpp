#include "platform/host/port_wiring.h"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>

#include <cctype>
#else
#include "platform/host/network/device_url.h"
#include "platform/host/posix/own_terminal.h"
#include "platform/host/posix/serial_device_node.h"
#endif

namespace platform {
namespace {

struct PortCabling {
    const char* port;
    const char* option;
    const char* variable;
    const char* fallback;
};

// The host's own name for each port by default: on Windows the port itself
// (\\.\COM1), on POSIX the first serial devices.
#if defined(_WIN32)
constexpr std::array<PortCabling, CabledPortCount> Cabling{{
    {"COM1", "--com1", "RTTYOFF_COM1", "COM1"},
    {"COM2", "--com2", "RTTYOFF_COM2", "COM2"},
}};
#else
constexpr std::array<PortCabling, CabledPortCount> Cabling{{
    {"COM1", "--com1", "RTTYOFF_COM1", "/dev/ttyS0"},
    {"COM2", "--com2", "RTTYOFF_COM2", "/dev/ttyS1"},
}};
#endif

// A kind of device name, and how to tell, without opening it, whether such
// a device is there. The first kind that claims a name describes it.
struct DeviceKind {
    bool (*claims)(std::string_view device);
    std::string (*state)(const std::string& device);
};

bool AnyName(std::string_view)
{
    return true;
}

#if defined(_WIN32)
// A device node: a character device counts as present.
std::string NodeState(const std::string& device)
{
    struct stat info {};
    if (stat(device.c_str(), &info) != 0)
        return "missing";
    return S_ISCHR(info.st_mode) ? "present" : NotASerialDevice;
}
#else
// A device node, as a run would find it. A pseudo-terminal is used as it
// is; whether a serial port answers shows only when it is opened.
std::string NodeState(const std::string& device)
{
    const DeviceNodeCheck check = CheckDeviceNode(device);
    switch (check.node) {
    case DeviceNode::Missing:
        return "missing";
    case DeviceNode::Unreachable:
    case DeviceNode::NoAccess:
        return DescribeDeviceError(check.error);
    case DeviceNode::NotSerial:
        return NotASerialDevice;
    case DeviceNode::PseudoTerminal:
    case DeviceNode::Terminal:
    case DeviceNode::Unclassified:
        break;
    }
    if (NamesOwnTerminal(device.c_str()))
        return OwnTerminalReason;
    return check.node == DeviceNode::PseudoTerminal ? "present" : "present, not checked";
}
#endif

#if defined(_WIN32)
// COMn, in any case: a port Windows knows of, asked without opening it.
bool ComPortName(std::string_view device)
{
    if (device.size() < 4 || device.size() > 6 || std::toupper(static_cast<unsigned char>(device[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(device[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(device[2])) != 'M')
        return false;
    for (const char digit : device.substr(3)) {
        if (!std::isdigit(static_cast<unsigned char>(digit)))
            return false;
    }
    return true;
}

std::string ComPortState(const std::string& device)
{
    char target[MAX_PATH];
    return QueryDosDeviceA(device.c_str(), target, sizeof target) != 0 ? "present" : "missing";
}

// A port on the network, named as on Linux.
std::string NetworkState(const std::string&)
{
    return NoNetworkPorts;
}
#else
bool NetworkName(std::string_view device)
{
    return network::IsUrl(device);
}

// A port on the network: not connected to find out; only its URL is read.
std::string NetworkState(const std::string& device)
{
    return network::ReadDeviceUrl(device).url ? "network" : "not a valid network address";
}
#endif

constexpr DeviceKind DeviceKinds[] = {
#if defined(_WIN32)
    {ComPortName, ComPortState},
    {NamesNetworkPort, NetworkState},
#else
    {NetworkName, NetworkState},
#endif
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

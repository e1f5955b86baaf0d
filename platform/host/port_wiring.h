#pragma once

// The cabling of the emulated PC: which host device each serial port
// reaches, and where that came from.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/command_line.h"

namespace platform {

struct PortWire {
    const char* port;    // "COM1"
    std::string device;  // "/dev/ttyUSB0", "rfc2217://host:2217"
    std::string origin;  // "--com1", "RTTYOFF_COM1" or "default"
};

using PortWiring = std::array<PortWire, CabledPortCount>;

// The option for this run, else the variable, else the machine's own port.
PortWiring WirePorts(const CommandLine& line);

// Each host's own: its name for the port of `index` (0 is COM1) when
// nothing else names one, the first serial devices on POSIX and the port
// itself (\\.\COM1) on Windows;
const char* HostDefaultDevice(std::size_t index);
// and whether the device is there and what a run would make of it, found
// without opening it: "present" (a pseudo-terminal), "present, not checked"
// (a serial port, which answers or not only once opened), "missing", "not a
// serial device", or the reason a run would give ("permission denied (is
// the user in the dialout group?)"); for a URL, "network" (nothing is
// connected to find out) or "not a valid network address".
std::string DeviceState(const std::string& device);

// A name of the kind rfc2217://HOST:PORT: a port on the network.
inline bool NamesNetworkPort(std::string_view device)
{
    return device.find("://") != std::string_view::npos;
}

// What the usage and a run say of a name that is no serial device.
inline constexpr const char* NotASerialDevice = "not a serial device";

// What the Windows build says of a port on the network.
inline constexpr const char* NoNetworkPorts = "this build has no network ports (rfc2217://, socket://)";

}  // namespace platform

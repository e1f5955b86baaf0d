#pragma once

// The cabling of the emulated PC: which host device each serial port
// reaches, and where that came from.

#include <array>
#include <optional>
#include <string>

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

// Whether the device is there, found without opening it: "present",
// "missing" or "not a serial device"; for a URL, "network" (nothing is
// connected to find out) or "not a valid network address".
std::string DeviceState(const std::string& device);

}  // namespace platform

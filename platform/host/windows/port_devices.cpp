#include "platform/host/port_wiring.h"

#include <windows.h>

#include <cctype>
#include <sys/stat.h>

// The port wiring's questions on Windows: the default ports, and whether a
// port or device is there, asked without opening it.

namespace platform {
namespace {

constexpr std::array<const char*, CabledPortCount> DefaultDevices{"COM1", "COM2"};

// COMn, in any case.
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

}  // namespace

const char* HostDefaultDevice(std::size_t index)
{
    return DefaultDevices[index];
}

std::string DeviceState(const std::string& device)
{
    // A port Windows knows of.
    if (ComPortName(device)) {
        char target[MAX_PATH];
        return QueryDosDeviceA(device.c_str(), target, sizeof target) != 0 ? "present" : "missing";
    }
    // A port on the network, named as on Linux.
    if (NamesNetworkPort(device))
        return NoNetworkPorts;
    // A device node: a character device counts as present.
    struct stat info {};
    if (stat(device.c_str(), &info) != 0)
        return "missing";
    return S_ISCHR(info.st_mode) ? "present" : NotASerialDevice;
}

}  // namespace platform

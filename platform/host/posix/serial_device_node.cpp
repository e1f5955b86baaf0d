#include "platform/host/posix/serial_device_node.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/posix/user_locale.h"

namespace platform {
namespace {

// The kernel's terminal drivers, one a line: name, node, major number,
// minor numbers ("64" or "1-63"), type ("serial", "pty:slave", ...).
constexpr const char* TerminalDrivers = "/proc/tty/drivers";

enum class DriverKind { None, PseudoTerminal, Terminal, Unknown };

bool InRange(const std::string& minors, unsigned minor)
{
    const std::size_t dash = minors.find('-');
    try {
        const unsigned long first = std::stoul(minors.substr(0, dash));
        const unsigned long last = dash == std::string::npos ? first : std::stoul(minors.substr(dash + 1));
        return minor >= first && minor <= last;
    } catch (const std::exception&) {
        return false;
    }
}

// Which terminal driver serves the device, by its numbers.
DriverKind DriverOf(dev_t device)
{
    std::ifstream drivers(TerminalDrivers);
    if (!drivers)
        return DriverKind::Unknown;
    for (std::string entry; std::getline(drivers, entry);) {
        std::istringstream fields(entry);
        std::string name, node, minors, type;
        unsigned major = 0;
        if (!(fields >> name >> node >> major >> minors >> type))
            continue;
        if (major == ::major(device) && InRange(minors, ::minor(device)))
            return type == "pty:slave" ? DriverKind::PseudoTerminal : DriverKind::Terminal;
    }
    return DriverKind::None;
}

}  // namespace

DeviceNodeCheck CheckDeviceNode(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? DeviceNode::Missing : DeviceNode::Unreachable, error};
    }
    if (!S_ISCHR(info.st_mode))
        return {DeviceNode::NotSerial};
    const DriverKind driver = DriverOf(info.st_rdev);
    if (driver == DriverKind::None)
        return {DeviceNode::NotSerial};
    // As the open would find it, asked without opening.
    if (access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return {DeviceNode::NoAccess, errno};
    switch (driver) {
    case DriverKind::PseudoTerminal:
        return {DeviceNode::PseudoTerminal};
    case DriverKind::Terminal:
        return {DeviceNode::Terminal};
    default:
        return {DeviceNode::Unclassified};
    }
}

std::string DescribeDeviceError(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "permission denied (is the user in the dialout group?)";
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return "no such device";
    case EISDIR:
        return NotASerialDevice;
    case EBUSY:
        return "device busy";
    default: {
        // In the same lower-case style as the reasons above.
        UseUserLocale();
        std::string text = std::strerror(error);
        if (!text.empty())
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
    }
}

}  // namespace platform

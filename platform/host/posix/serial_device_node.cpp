#include "platform/host/posix/serial_device_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/host/posix/user_locale.h"

namespace platform::posix {
namespace {

// The kernel's terminal drivers, one a line: name, node, major number,
// minor numbers ("64" or "1-63"), type ("serial", "pty:slave", ...).
constexpr const char* TerminalDrivers = "/proc/tty/drivers";
// Pseudo-terminal slaves have majors of their own (UNIX98_PTY_SLAVE_MAJOR
// and the seven after it): known without reading the list.
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;

enum class DriverKind { None, PseudoTerminal, Terminal, Unknown };

// The next blank-separated word of `text` from `position`, which moves past it.
std::string_view NextWord(std::string_view text, std::size_t& position)
{
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
        ++position;
    const std::size_t start = position;
    while (position < text.size() && text[position] != ' ' && text[position] != '\t')
        ++position;
    return text.substr(start, position - start);
}

std::optional<unsigned> Number(std::string_view word)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

bool InRange(std::string_view minors, unsigned minor)
{
    const std::size_t dash = minors.find('-');
    const std::optional<unsigned> first = Number(minors.substr(0, dash));
    const std::optional<unsigned> last = dash == std::string_view::npos ? first : Number(minors.substr(dash + 1));
    return first && last && minor >= *first && minor <= *last;
}

// Which terminal driver serves the device, by its numbers.
DriverKind DriverOf(dev_t device)
{
    if (major(device) >= FirstPtySlaveMajor && major(device) <= LastPtySlaveMajor)
        return DriverKind::PseudoTerminal;
    const int descriptor = open(TerminalDrivers, O_RDONLY | O_CLOEXEC);
    if (descriptor == -1)
        return DriverKind::Unknown;
    // The list is a few dozen lines; one that does not fit is not read.
    std::array<char, 16384> buffer{};
    std::size_t length = 0;
    for (;;) {
        const ssize_t got = read(descriptor, buffer.data() + length, buffer.size() - length);
        if (got > 0 && length + static_cast<std::size_t>(got) < buffer.size()) {
            length += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    close(descriptor);
    const std::string_view list(buffer.data(), length);
    for (std::size_t lineStart = 0; lineStart < list.size();) {
        const std::size_t lineEnd = std::min(list.find('\n', lineStart), list.size());
        const std::string_view entry = list.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        std::size_t position = 0;
        NextWord(entry, position);  // the driver's name
        NextWord(entry, position);  // its node
        const std::optional<unsigned> majorNumber = Number(NextWord(entry, position));
        const std::string_view minors = NextWord(entry, position);
        const std::string_view type = NextWord(entry, position);
        if (majorNumber && type.size() > 0 && *majorNumber == major(device) && InRange(minors, minor(device)))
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

}  // namespace platform::posix

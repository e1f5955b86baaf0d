#pragma once

// The 8250 driver's table of its UARTs, /proc/tty/driver/serial, one line each:
//   0: uart:16550A port:000003F8 irq:4 tx:9 rx:0 RTS|CTS|DTR|DSR|CD
// read by the guest's timer and by the host's tests alike.

#include <optional>
#include <sstream>
#include <string>

namespace vm {

// The count of bytes sent on UART `index` (0 for ttyS0) in `table`.
inline std::optional<long> UartBytesSent(const std::string& table, int index)
{
    std::istringstream lines(table);
    const std::string prefix = std::to_string(index) + ":";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        const auto at = line.find(" tx:");
        if (at == std::string::npos)
            return std::nullopt;
        return std::stol(line.substr(at + 4));
    }
    return std::nullopt;
}

}  // namespace vm

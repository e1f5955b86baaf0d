#pragma once

// What a name given as a serial device stands for, found without opening
// it: the usage tells the wiring by this, and a run refuses what is plainly
// no serial device before it opens anything, so both say the same of it.

#include <string>

#include "platform/host/port_wiring.h"  // NotASerialDevice

namespace platform::posix {

enum class DeviceNode {
    Missing,         // nothing has the name
    Unreachable,     // the name cannot be looked at (a folder on the way denied)
    NotSerial,       // a file, folder, socket or FIFO, or a device that is no terminal
    NoAccess,        // a terminal device this user may not read and write
    PseudoTerminal,  // a pretend receiver's line, say
    Terminal,        // a serial port or another terminal device
    Unclassified,    // a character device the kernel's list of terminals could not tell
};

struct DeviceNodeCheck {
    DeviceNode node = DeviceNode::Missing;
    int error = 0;  // for Missing and Unreachable: what stat said
};

DeviceNodeCheck CheckDeviceNode(const std::string& path);

// The reason a run gives when the device cannot be used because of `error`,
// in the operator's words ("permission denied (is the user in the dialout
// group?)").
std::string DescribeDeviceError(int error);

}  // namespace platform::posix

#include "platform/host/port_wiring.h"

#include "platform/host/network/device_url.h"
#include "platform/host/posix/own_terminal.h"
#include "platform/host/posix/serial_device_node.h"

// The port wiring's questions on POSIX: the default devices, and what a
// device name stands for, found without opening it.

namespace platform {
namespace {

constexpr std::array<const char*, CabledPortCount> DefaultDevices{"/dev/ttyS0", "/dev/ttyS1"};

// A device node, as a run would find it. A pseudo-terminal is used as it
// is; whether a serial port answers shows only when it is opened.
std::string NodeState(const std::string& device)
{
    const posix::DeviceNodeCheck check = posix::CheckDeviceNode(device);
    switch (check.node) {
    case posix::DeviceNode::Missing:
        return "missing";
    case posix::DeviceNode::Unreachable:
    case posix::DeviceNode::NoAccess:
        return posix::DescribeDeviceError(check.error);
    case posix::DeviceNode::NotSerial:
        return NotASerialDevice;
    case posix::DeviceNode::PseudoTerminal:
    case posix::DeviceNode::Terminal:
    case posix::DeviceNode::Unclassified:
        break;
    }
    if (posix::NamesOwnTerminal(device.c_str()))
        return posix::OwnTerminalReason;
    return check.node == posix::DeviceNode::PseudoTerminal ? "present" : "present, not checked";
}

}  // namespace

const char* HostDefaultDevice(std::size_t index)
{
    return DefaultDevices[index];
}

std::string DeviceState(const std::string& device)
{
    // A port on the network: not connected to find out; only its URL is read.
    if (network::IsUrl(device))
        return network::ReadDeviceUrl(device).url ? "network" : "not a valid network address";
    return NodeState(device);
}

}  // namespace platform

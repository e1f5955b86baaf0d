#pragma once

// What the program says about itself: the usage and the version.

#include <string>

#include "platform/host/port_wiring.h"
#include "platform/pc/flow_control.h"

namespace platform {

// What the program does, its files, options and exit statuses, and the
// wiring in force now: each device with whether it is there, and the flow
// control (`flowGiven`: chosen with --flow rather than the default).
std::string UsageText(const PortWiring& wiring, pc::FlowControl flow, bool flowGiven);

// "  COM1  /dev/ttyUSB0 (--com1): present, not checked".
std::string WiringLine(const PortWire& wire);

// "hard (default): each byte waits for the receiver's CTS".
std::string FlowControlText(pc::FlowControl flow, bool given);

// "rttyoff 1.0.0".
std::string VersionText();

// The line after a refused command line.
inline constexpr const char* TryHelpText = "Try 'rttyoff --help'.";

}  // namespace platform

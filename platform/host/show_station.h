#pragma once

// --show: what a run would do with the station in the directory it is
// started in, found without doing any of it. The station's two files are
// read, and only read; no device is opened, nothing is sent, written or
// created.

#include <array>

#include "platform/host/command_line.h"
#include "platform/host/port_wiring.h"
#include "platform/pc/serial_line.h"

namespace platform {

// The serial lines the emulated PC would be wired to; none of them attached.
using WiredLines = std::array<pc::SerialLine*, CabledPortCount>;

// Writes the station to standard output: the port with its device, the
// receiver model with its speed, framing and terminator, the KIWA MAP
// unit, the GMT offset, the screen and the flow control, then what a run
// would do. Returns 0 when the settings load and name a receiver this
// program knows, 1 otherwise.
int ShowStation(const CommandLine& line, const PortWiring& wiring, const WiredLines& lines);

}  // namespace platform

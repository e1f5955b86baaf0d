#pragma once

// The command lines that ask for something other than a run: the usage,
// the version, the station shown or set up, and a line that is refused;
// and the station directory of -C, entered before anything else.

#include "platform/host/command_line.h"
#include "platform/host/port_wiring.h"
#include "platform/host/show_station.h"

namespace platform {

// Returns for a line that asks for a run; otherwise answers it (no device
// is opened and nothing is sent; only --setup writes, its two files) and
// ends the process.
void AnswerTheCommandLine(const CommandLine& line, const PortWiring& wiring, const WiredLines& lines);

// Changes to the directory of -C, before anything looks at a file or a
// device; a refused line, or one without -C, changes nothing. A directory
// that cannot be entered ends the process with 2, saying why.
void EnterStationDirectory(const CommandLine& line);

}  // namespace platform

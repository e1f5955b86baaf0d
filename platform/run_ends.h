#pragma once

// How a run ends, the same on every host: the answers to --help, --version,
// --show, --setup and a refused command line, and the hooks through which
// Halt gives the serial lines and the console back and ends the process.

#include "platform/host/command_line.h"
#include "platform/host/port_wiring.h"
#include "platform/show_station.h"

namespace platform {

// Returns for a line that asks for a run; otherwise answers it (no device
// is opened and nothing is sent; only --setup writes, its two files) and
// ends the process.
void AnswerTheCommandLine(const CommandLine& line, const PortWiring& wiring, const WiredLines& lines);

// Changes to the directory of -C, before anything looks at a file or a
// device; a refused line, or one without -C, changes nothing. A directory
// that cannot be entered ends the process with 2, saying why.
void EnterStationDirectory(const CommandLine& line);

// Halt's hooks for a real run, once the runtime is installed. With
// `verbose`, the end of the run says on standard error what was done.
void InstallRunEnding(bool verbose);

}  // namespace platform

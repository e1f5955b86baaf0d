#pragma once

// How a run ends, the same on every host: the answers to --help, --version
// and a refused command line, and the hooks through which Halt gives the
// serial lines and the console back and ends the process.

#include "platform/host/command_line.h"
#include "platform/host/port_wiring.h"

namespace platform {

// Returns for a line that asks for a run; otherwise answers it (nothing is
// opened, read or sent) and ends the process.
void AnswerTheCommandLine(const CommandLine& line, const PortWiring& wiring);

// Halt's hooks for a real run, once the runtime is installed.
void InstallRunEnding();

}  // namespace platform

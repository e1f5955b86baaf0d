#pragma once

// What the program says about itself: the usage and the version, and the
// answer to a command line that asks for one of them or is refused.

#include <string>

#include "platform/host/command_line.h"
#include "platform/host/port_wiring.h"

namespace platform {

// What the program does, its files, options and exit statuses, and the
// wiring in force now, each device with whether it is there.
std::string UsageText(const PortWiring& wiring);

// "rttyoff 1.0.0".
std::string VersionText();

// The line after a refused command line.
inline constexpr const char* TryHelpText = "Try 'rttyoff --help'.";

// Returns for a line that asks for a run; otherwise answers it (nothing is
// opened, read or sent) and ends the process.
void AnswerTheCommandLine(const CommandLine& line, const PortWiring& wiring);

}  // namespace platform

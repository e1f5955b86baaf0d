#pragma once

// --setup: the station's two files written from the command line, byte for
// byte as the first run's questions write them for the same answers and
// under the same rules, without asking anything. Both files take their
// names, or neither does; nothing is sent.

#include "platform/host/command_line.h"

namespace platform {

// Returns 0 when both files were written; 1 when they could not be, saying
// why on standard error; 2 for a value the questions would not take, named
// on standard error.
int SetUpStation(const CommandLine& line);

}  // namespace platform

#pragma once

// How a real run ends, the same on every host, beneath the exit chain
// (platform/runtime/halt.h): the start-up installs it once.

namespace platform {

// With `verbose` (-v), the end of the run says on standard error what was
// done, and where.
void SayAtTheEnd(bool verbose);

// Gives the serial devices back, closes the console (the terminal is given
// back), writes the lines kept for standard error and ends the process with
// `code`, or with 255 when a break came while the run was ending.
[[noreturn]] void EndRun(int code);

}  // namespace platform

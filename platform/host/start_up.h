#pragma once

namespace platform {

// The platform's start-up: makes sure the standard streams are open, reads
// the command line (the usage, the version, or this run's cabling; a bad
// line ends the run with 2), binds the standard input and output to the
// console, wires the emulated PC's serial ports to the host's devices, and
// arranges how Halt ends the process.
void StartUp(int argc, char** argv);

}  // namespace platform

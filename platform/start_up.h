#pragma once

namespace platform {

// The platform's start-up: binds the standard input and output to the
// console, wires the emulated PC's serial ports to the host's devices, and
// arranges how Halt ends the process.
void StartUp();

}  // namespace platform

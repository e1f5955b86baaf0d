#pragma once

// A terminal device's modes set with one call. The C library's tcsetattr
// reads them before and after it sets them, three calls where the kernel
// needs one; the modes set here are ones tcgetattr read and the caller
// changed, which the kernel takes as they are. Fails with errno as
// tcsetattr does; an interrupted call is made again.

#include <termios.h>

namespace platform::posix {

enum class ApplyModes {
    Now,          // TCSANOW
    AfterOutput,  // TCSADRAIN: once what was written has gone out
};

bool SetTerminalModes(int fd, ApplyModes when, const termios& modes);

}  // namespace platform::posix

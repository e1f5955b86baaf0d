#include "platform/host/posix/terminal_modes.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

namespace platform::posix {
namespace {

// The kernel's own struct termios where it has the generic layout: what
// TCGETS fills and TCSETS takes. The C library's starts with the same fields.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__riscv)
constexpr bool KernelLayoutKnown = true;
#else
constexpr bool KernelLayoutKnown = false;
#endif
constexpr std::size_t KernelControlCharacters = 19;

struct KernelModes {
    tcflag_t inputFlags;
    tcflag_t outputFlags;
    tcflag_t controlFlags;
    tcflag_t localFlags;
    cc_t lineDiscipline;
    cc_t controlCharacters[KernelControlCharacters];
};

}  // namespace

bool SetTerminalModes(int fd, ApplyModes when, const termios& modes)
{
    if constexpr (!KernelLayoutKnown) {
        int result = 0;
        do {
            result = tcsetattr(fd, when == ApplyModes::Now ? TCSANOW : TCSADRAIN, &modes);
        } while (result != 0 && errno == EINTR);
        return result == 0;
    }
    KernelModes kernel{};
    kernel.inputFlags = modes.c_iflag;
    kernel.outputFlags = modes.c_oflag;
    kernel.controlFlags = modes.c_cflag;  // the speed with it, as cfsetospeed left it
    kernel.localFlags = modes.c_lflag;
    kernel.lineDiscipline = modes.c_line;
    std::memcpy(kernel.controlCharacters, modes.c_cc, sizeof kernel.controlCharacters);
    const unsigned long request = when == ApplyModes::Now ? TCSETS : TCSETSW;
    int result = 0;
    do {
        result = ioctl(fd, request, &kernel);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace platform::posix

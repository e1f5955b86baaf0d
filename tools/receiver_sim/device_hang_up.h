#pragma once

// Hangs up a terminal device under everyone who has it open, as the kernel
// does when a USB serial adapter is unplugged: their reads end, their writes
// and settings calls fail with EIO, poll reports a hang-up. Header only, so
// tests of any layer can pull a device out from under the program.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace receiver_sim {

// 0 when the device was hung up, otherwise the errno of the step that
// failed (EPERM without CAP_SYS_TTY_CONFIG, as for a user who is not root).
inline int HangUpDevice(const std::string& path)
{
    const char* const name = path.c_str();
    const pid_t child = fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        // vhangup() acts on the caller's controlling terminal, so a new
        // session takes the device as its own first. Only system calls here:
        // the parent may have other threads.
        // The hang-up signals the device's session, which is this one.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (setsid() < 0 || sigaction(SIGHUP, &ignore, nullptr) < 0)
            _exit(errno);
        const int fd = open(name, O_RDWR | O_NONBLOCK);
        if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) < 0 || vhangup() < 0)
            _exit(errno);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return errno;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
}

}  // namespace receiver_sim

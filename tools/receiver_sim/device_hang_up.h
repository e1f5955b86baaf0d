#pragma once

// Hangs up a terminal device under everyone who has it open, as the kernel
// does when a USB serial adapter is unplugged: their reads end, their writes
// and settings calls fail with EIO, poll reports a hang-up. Header only, so
// tests of any layer can pull a device out from under the program.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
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

// A hang-up made ready ahead of time: the child that does it is forked at
// once and waits, so pulling the device out later costs a wake-up, not a
// fork of a large process, and lands when it is asked for.
class PreparedHangUp {
public:
    explicit PreparedHangUp(const std::string& path)
    {
        int command[2];
        if (pipe(command) != 0) {
            error_ = errno;
            return;
        }
        const char* const name = path.c_str();
        child_ = fork();
        if (child_ < 0) {
            error_ = errno;
            close(command[0]);
            close(command[1]);
            return;
        }
        if (child_ == 0) {
            // Only system calls here: the parent may have other threads. The
            // child keeps nothing of the parent's open but its command pipe,
            // so it holds neither side of any line.
            const int in = command[0];
            if (in > 3)
                close_range(3, static_cast<unsigned>(in) - 1, 0);
            close_range(static_cast<unsigned>(in) + 1, ~0U, 0);
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            if (setsid() < 0 || sigaction(SIGHUP, &ignore, nullptr) < 0)
                _exit(errno);
            // Where allowed, it wakes as promptly as the receiver itself.
            sched_param priority{};
            priority.sched_priority = 10;
            sched_setscheduler(0, SCHED_FIFO, &priority);
            char go = 0;
            ssize_t got = 0;
            do {
                got = read(in, &go, 1);
            } while (got < 0 && errno == EINTR);
            if (got != 1)
                _exit(0);  // given up: no hang-up
            const int fd = open(name, O_RDWR | O_NONBLOCK);
            if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) < 0 || vhangup() < 0)
                _exit(errno);
            _exit(0);
        }
        close(command[0]);
        command_ = command[1];
    }
    ~PreparedHangUp()
    {
        if (command_ >= 0)
            close(command_);  // the child ends without hanging anything up
        Reap();
    }
    PreparedHangUp(const PreparedHangUp&) = delete;
    PreparedHangUp& operator=(const PreparedHangUp&) = delete;

    // Hangs the device up now: 0, or the errno of the step that failed.
    int Now()
    {
        if (command_ < 0)
            return error_ != 0 ? error_ : EINVAL;
        const char go = 'h';
        const bool sent = write(command_, &go, 1) == 1;
        close(command_);
        command_ = -1;
        const int status = Reap();
        return sent ? status : EPIPE;
    }

private:
    int Reap()
    {
        if (child_ <= 0)
            return error_;
        int status = 0;
        while (waitpid(child_, &status, 0) < 0) {
            if (errno != EINTR) {
                child_ = -1;
                return errno;
            }
        }
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
    }

    pid_t child_ = -1;
    int command_ = -1;
    int error_ = 0;
};

}  // namespace receiver_sim

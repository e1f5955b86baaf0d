#pragma once

// QEMU running a guest machine (qemu_command_line.h), and its monitor (QMP).
// This is the one place that starts QEMU. It refuses any command line that
// RefusalOf() refuses, before anything is started, and starts QEMU through
// tools/wine/without-serial-ports, so that even a mistake here could reach
// no serial device of this machine: there they are all /dev/null.

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "testing/qemu_command_line.h"

namespace vm {

// The command line was refused; nothing was started.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QemuGuest {
public:
    // Starts QEMU for `machine`, stopped before the guest's first
    // instruction, its standard error in `errorLog`, and connects to its
    // monitor. Throws Refused for a refused command line, and
    // std::runtime_error when QEMU cannot be started or its monitor reached.
    QemuGuest(const GuestMachine& machine, std::filesystem::path errorLog);
    // Ends QEMU if it still runs.
    ~QemuGuest();
    QemuGuest(const QemuGuest&) = delete;
    QemuGuest& operator=(const QemuGuest&) = delete;

    // The pseudo-terminal QEMU opened for the pty chardev `id` (/dev/pts/N).
    std::string PtyOf(const std::string& id);
    // Lets the guest run.
    void Continue();
    // Pulls device `id` out of the running guest (device_del) and waits
    // until QEMU reports it gone.
    void Unplug(const std::string& id);
    // Waits for QEMU to end (the guest powered off, or panicked); false
    // when it still runs after `timeout`, and then it is killed.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // What QEMU wrote on its standard error.
    std::string ErrorLog() const;

private:
    std::string Execute(const std::string& command);
    std::string ReadMessage(std::chrono::milliseconds timeout);
    bool Ended();

    std::filesystem::path errorLog_;
    pid_t process_ = -1;
    bool ended_ = false;
    int monitor_ = -1;
    std::string pending_;               // read from the monitor, not yet a whole line
    std::vector<std::string> events_;   // events read while waiting for an answer
};

}  // namespace vm

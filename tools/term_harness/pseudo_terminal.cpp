/*
 * Opens a pseudo-terminal of a given window size and starts a program on its device side by fork
 * and exec. OpenPseudoTerminal has to come first, since the child opens the terminal by the device
 * name stored there. A close-on-exec pipe tells the parent how the exec went, so a program that
 * cannot start becomes an exception in the caller. Peak memory is looked up separately, in /proc.
 */
#include "tools/term_harness/pseudo_terminal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace term_harness {
namespace {

constexpr int ExecFailedCode = 127;

// The reason is taken from errno, so call this before anything else can change it.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void SetNonBlocking(int fd)
{
    // F_SETFL replaces the whole set of flags, so the present ones are read first and kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

PseudoTerminal OpenPseudoTerminal(int columns, int rows)
{
    PseudoTerminal terminal;
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0)
        Fail("cannot open a pseudo-terminal");
    std::array<char, 128> name{};
    if (ptsname_r(terminal.master, name.data(), name.size()) != 0)
        Fail("cannot name the pseudo-terminal");
    terminal.deviceName = name.data();
    // The rows come first in winsize: 80 x 25 is stored as {25, 80, 0, 0}.
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(terminal.master, TIOCSWINSZ, &size);
    return terminal;
}

StartedProgram StartOnTerminal(const PseudoTerminal& terminal, const ExecPlan& plan,
                               const std::string& workingDirectory, bool traced)
{
    std::array<int, 2> errorPipe{};
    std::array<int, 2> execReport{};
    if (pipe2(errorPipe.data(), O_CLOEXEC) != 0 || pipe2(execReport.data(), O_CLOEXEC) != 0)
        Fail("cannot make pipes");
    // Everything the child uses is made before the fork, so that only
    // async-signal-safe calls follow it.
    const char* device = terminal.deviceName.c_str();
    const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();

    StartedProgram started;
    started.pid = fork();
    if (started.pid < 0)
        Fail("cannot fork");
    if (started.pid == 0) {
        // A new session has no controlling terminal yet, which TIOCSCTTY below needs.
        setsid();
        const int slave = open(device, O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(errorPipe[1], STDERR_FILENO);
        if (slave > STDERR_FILENO)
            close(slave);
        // Whatever the starting process holds open stays out of the program.
        close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        // Ignored signals and the signal mask survive an exec, so both are put back here.
        for (int signal = 1; signal < NSIG; ++signal)
            sigaction(signal, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (traced)
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        if (directory == nullptr || chdir(directory) == 0)
            execve(plan.argv[0], plan.argv.data(), plan.envp.data());
        // The report pipe can still be written, as close_range only marked it to close at an exec.
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(execReport[1], &error, sizeof error);
        // Unlike exit, this neither runs the parent's exit handlers nor flushes its copied stdio
        // buffers.
        _exit(ExecFailedCode);
    }
    // While the parent held these writing ends, neither pipe would ever come to its end, and the
    // read below would hang.
    close(errorPipe[1]);
    close(execReport[1]);
    started.errorPipe = errorPipe[0];
    // The report's end closes at a successful exec (a traced program stops
    // only after that), or brings the exec's error.
    int execError = 0;
    ssize_t reported = 0;
    do {
        reported = read(execReport[0], &execError, sizeof execError);
    } while (reported < 0 && errno == EINTR);
    close(execReport[0]);
    if (reported > 0) {
        waitpid(started.pid, nullptr, 0);
        close(started.errorPipe);
        // Set after waitpid and close, which may change errno themselves.
        errno = execError;
        Fail(std::string("cannot start ") + plan.argv[0]);
    }
    SetNonBlocking(terminal.master);
    SetNonBlocking(started.errorPipe);
    return started;
}

std::optional<long> PeakResidentKibibytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        constexpr std::string_view Field = "VmHWM:";
        // For "VmHWM:    1234 kB" stol skips the blanks and stops before the unit, giving 1234.
        if (line.rfind(Field, 0) == 0)
            return std::stol(line.substr(Field.size()));
    }
    return std::nullopt;
}

}  // namespace term_harness

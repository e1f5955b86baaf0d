#include "tools/term_harness/pseudo_terminal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace term_harness {
namespace {

constexpr int ExecFailedCode = 127;
constexpr std::size_t ChildStackBytes = 64 * 1024;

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

// What the child needs from its start to its exec, all made before it
// starts: it runs in the starter's memory until the exec (a copy of that
// memory would be the child's to tear down at the exec, a cost that is
// the starter's and not the program's), so it allocates nothing and
// makes only system calls.
struct ChildPlan {
    const char* device;
    const char* directory;
    const ExecPlan* plan;
    int errorPipe;
    int execReport;
    bool traced;
};

// Uninstrumented, as the C library's own posix_spawn child is: a sanitizer
// knows nothing of the stack it runs on.
__attribute__((no_sanitize("address", "undefined"))) int StartChild(void* argument)
{
    const ChildPlan& child = *static_cast<const ChildPlan*>(argument);
    setsid();
    const int slave = open(child.device, O_RDWR);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(child.errorPipe, STDERR_FILENO);
    if (slave > STDERR_FILENO)
        close(slave);
    // Whatever the starting process holds open stays out of the program.
    close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (child.traced)
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (child.directory == nullptr || chdir(child.directory) == 0)
        execve(child.plan->argv[0], child.plan->argv.data(), child.plan->envp.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(child.execReport, &error, sizeof error);
    _exit(ExecFailedCode);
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
    ChildPlan child{terminal.deviceName.c_str(), workingDirectory.empty() ? nullptr : workingDirectory.c_str(),
                    &plan, errorPipe[1], execReport[1], traced};
    // No signal reaches the child before it has put every handler back to
    // its default: until then it would run the starter's handlers in the
    // starter's memory.
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    std::vector<unsigned char> stack(ChildStackBytes);
    StartedProgram started;
    // The starter waits here until the child has exec'd or exited.
    started.pid = clone(StartChild, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD,
                        &child);
    const int startError = errno;
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    if (started.pid < 0) {
        errno = startError;
        Fail("cannot start a process");
    }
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

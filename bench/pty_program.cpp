/*
 * Runs one program on a pseudo-terminal and measures its wall time, CPU time and, when traced, its
 * peak memory. The constructor starts the child, and the other calls pump its output as they wait,
 * feeding one byte stream to both the raw record and the libvterm screen. An untraced child's end
 * is seen through a pidfd, a traced one's by polling wait4. Both paths fill the same ending record
 * and set the ended flag once the child is reaped, which tells the destructor whether there is
 * still a process to kill.
 */
#include "bench/pty_program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/screen_size.h"
#include "tools/term_harness/pseudo_terminal.h"

namespace bench {
namespace {

using platform::ScreenColumns;
using platform::ScreenRows;
// While traced, the end is found by asking the kernel this often.
constexpr Microseconds TracedPollInterval = 1'000;
// Output wakes a wait at once; this bounds it for conditions nothing announces.
constexpr Microseconds ConditionPollInterval = 10'000;

// Reads errno, so it must directly follow the failed call, before anything else can overwrite it.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

Microseconds CpuTime(const rusage& usage)
{
    // For example, 1 s and 250000 us become 1250000.
    const auto micro = [](const timeval& t) { return static_cast<Microseconds>(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return micro(usage.ru_utime) + micro(usage.ru_stime);
}

}  // namespace

PtyProgram::PtyProgram(const Launch& launch) : traced_(launch.measurePeakMemory)
{
    const term_harness::PseudoTerminal terminal = term_harness::OpenPseudoTerminal(ScreenColumns, ScreenRows);
    master_ = terminal.master;
    // The program as it is, under no launcher.
    const term_harness::ExecPlan plan = term_harness::PlanExec(launch.arguments, launch.environment);

    // Stamped before the start call, so the cost of fork and exec counts towards the wall time.
    startedAt_ = HostNow();
    const term_harness::StartedProgram started =
        term_harness::StartOnTerminal(terminal, plan, launch.directory, traced_);
    child_ = started.pid;
    errorPipe_ = started.errorPipe;
    if (traced_) {
        // Stopped at the exec; from here on it stops once more, at its exit.
        int status = 0;
        waitpid(child_, &status, 0);
        if (!WIFSTOPPED(status)) {  // it never reached the exec
            ended_ = true;
            ending_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            // The options must be set while the child is still stopped. The exit event holds it at
            // a point where its memory can still be read, and EXITKILL keeps it from outliving
            // this process.
            ptrace(PTRACE_SETOPTIONS, child_, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            ptrace(PTRACE_CONT, child_, nullptr, nullptr);
        }
    } else {
        exitDescriptor_ = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
        if (exitDescriptor_ < 0)
            Fail("pidfd_open");
    }

    terminal_ = vterm_new(ScreenRows, ScreenColumns);
    vterm_set_utf8(terminal_, 1);
    // The screen belongs to the terminal object, so freeing the terminal in the destructor
    // releases both.
    screen_ = vterm_obtain_screen(terminal_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

PtyProgram::~PtyProgram()
{
    // Once ended, the child has been reaped and its pid may belong to another process, so it must
    // not be signalled.
    if (!ended_) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, __WALL);
    }
    vterm_free(terminal_);
    for (int fd : {master_, errorPipe_, exitDescriptor_})
        if (fd >= 0)
            close(fd);
}

void PtyProgram::Type(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written > 0)
            bytes.remove_prefix(static_cast<std::size_t>(written));
        else if (errno != EAGAIN && errno != EINTR)
            Fail("cannot type into the terminal");
    }
}

// Drains both descriptors until a read yields nothing, which relies on them being non-blocking;
// otherwise a silent program would hold up every caller.
void PtyProgram::TakeAvailable()
{
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t count = read(master_, buffer.data(), buffer.size());
        if (count <= 0)
            break;
        output_.append(buffer.data(), static_cast<std::size_t>(count));
        vterm_input_write(terminal_, buffer.data(), static_cast<std::size_t>(count));
    }
    for (;;) {
        const ssize_t count = read(errorPipe_, buffer.data(), buffer.size());
        if (count <= 0)
            break;
        standardError_.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

void PtyProgram::Wait(Microseconds timeout)
{
    std::array<pollfd, 3> ready{pollfd{master_, POLLIN, 0}, pollfd{errorPipe_, POLLIN, 0},
                                pollfd{exitDescriptor_, POLLIN, 0}};
    // Splits microseconds into seconds and nanoseconds: 1250000 becomes 1 s and 250000000 ns.
    const timespec wait{static_cast<time_t>(timeout / 1'000'000), static_cast<long>(timeout % 1'000'000 * 1000)};
    // A traced run has no pidfd, so only the first two entries are polled. The result is ignored
    // because callers look again at their own state after waking.
    ppoll(ready.data(), exitDescriptor_ >= 0 ? 3 : 2, &wait, nullptr);
}

// The condition is tested before the time left, so it is checked at least once even with a zero
// timeout.
bool PtyProgram::TakeOutputUntil(const std::function<bool()>& condition, Microseconds timeout)
{
    const Microseconds deadline = HostNow() + timeout;
    for (;;) {
        TakeAvailable();
        if (condition())
            return true;
        const Microseconds left = deadline - HostNow();
        if (left <= 0)
            return false;
        Wait(std::min(left, ConditionPollInterval));
    }
}

// Only growth of the terminal output restarts the quiet period; standard error does not. With a
// quiet time of 50000 and the last output seen at 30000, it returns at about 80000. Reaching the
// timeout also returns normally, so the caller cannot tell the two apart.
void PtyProgram::TakeOutputUntilQuiet(Microseconds quiet, Microseconds timeout)
{
    const Microseconds deadline = HostNow() + timeout;
    Microseconds lastOutput = HostNow();
    std::size_t seen = output_.size();
    while (HostNow() < deadline) {
        TakeAvailable();
        if (output_.size() != seen) {
            seen = output_.size();
            lastOutput = HostNow();
        }
        const Microseconds left = lastOutput + quiet - HostNow();
        if (left <= 0)
            return;
        Wait(left);
    }
}

std::string PtyProgram::RowText(int row) const
{
    std::string text;
    for (int column = 0; column < ScreenColumns; ++column) {
        VTermScreenCell cell{};
        // libvterm counts rows from 0, callers from 1.
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
        const std::uint32_t character = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        // The figures look only for ASCII text; anything else stands as '?'.
        text.push_back(character < 0x80 ? static_cast<char>(character) : '?');
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Polls the traced child without blocking. False means it is still running or was merely stopped
// and has been resumed; true means it is reaped and the ending is filled in.
bool PtyProgram::CollectTracedEnd()
{
    int status = 0;
    rusage usage{};
    const pid_t reaped = wait4(child_, &status, WNOHANG | __WALL, &usage);
    if (reaped != child_)
        return false;
    if (WIFSTOPPED(status)) {
        int signal = WSTOPSIG(status);
        // For a ptrace event stop, the event number sits above the low 16 bits of the status.
        if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
            ending_.peakResidentKibibytes = term_harness::PeakResidentKibibytes(child_).value_or(-1);
            // This trap comes from tracing, so it is swallowed; other stop signals are handed on
            // to the child below.
            signal = 0;
        }
        ptrace(PTRACE_CONT, child_, nullptr, signal);
        return false;
    }
    ending_.endedAt = HostNow();
    ending_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ending_.cpu = CpuTime(usage);
    return true;
}

// Calling this again after the end returns the same record. If it throws, the child is still
// running and is left to the destructor.
Ending PtyProgram::WaitForEnd(Microseconds timeout)
{
    const Microseconds deadline = HostNow() + timeout;
    ending_.startedAt = startedAt_;
    while (!ended_) {
        TakeAvailable();
        if (traced_) {
            ended_ = CollectTracedEnd();
            if (!ended_)
                Wait(TracedPollInterval);
        } else {
            pollfd exited{exitDescriptor_, POLLIN, 0};
            if (poll(&exited, 1, 0) == 1) {
                // Stamped before the reaping, so the time wait4 takes is not counted.
                ending_.endedAt = HostNow();
                int status = 0;
                rusage usage{};
                wait4(child_, &status, 0, &usage);
                ending_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                ending_.cpu = CpuTime(usage);
                ended_ = true;
            } else {
                // Clamped at zero because ppoll rejects a negative time. Output also ends this
                // wait early, and the loop then drains it, so the child is not left blocked on a
                // full terminal buffer.
                Wait(std::max<Microseconds>(0, deadline - HostNow()));
            }
        }
        if (!ended_ && HostNow() > deadline)
            throw std::runtime_error("the program did not end in time");
    }
    // Picks up what the program wrote between the last drain and its exit.
    TakeAvailable();
    return ending_;
}

}  // namespace bench

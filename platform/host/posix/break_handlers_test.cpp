#include "platform/host/posix/break_handlers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/runtime/break_request.h"

// The fault signals under the break handlers, each in a child process of
// its own. Raised by a real fault, or by the process itself, they still end
// it as they would have (or as a sanitizer reports them): a handler that
// returned from a real fault would only meet it again. Sent by another
// process they are a break like any other.

namespace {

constexpr int CameBack = 42;    // the child went on past the signal
constexpr int BreakNoted = 43;  // the child saw a break requested

enum class Source {
    RealFault,    // the processor or the kernel raises it
    OwnCall,      // the process sends it to itself: abort(), raise()
    AnotherProcess,
};

struct SignalCase {
    const char* name;
    int signal;
    Source source;
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Does what raises `signal` for real.
void Fault(int signal)
{
    switch (signal) {
    case SIGSEGV: {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        break;
    }
    case SIGFPE: {
        volatile int one = 1;
        volatile int zero = 0;
        volatile int quotient = one / zero;
        static_cast<void>(quotient);
        break;
    }
    case SIGILL:
        __builtin_trap();
    case SIGBUS: {
        // A page of a file past its end.
        std::FILE* empty = std::tmpfile();
        if (empty == nullptr)
            return;
        auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(empty), 0));
        if (page == MAP_FAILED)
            return;
        static_cast<void>(page[0]);
        break;
    }
    default:
        break;
    }
}

struct Ending {
    bool exited = false;
    int code = -1;
    int signal = 0;
    bool hung = false;  // did not end by itself
};

Ending RunInChild(const SignalCase& c)
{
    int ready[2];
    if (pipe(ready) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        platform::posix::InstallBreakHandlers();
        switch (c.source) {
        case Source::RealFault:
            Fault(c.signal);
            _exit(CameBack);
        case Source::OwnCall:
            if (c.signal == SIGABRT)
                std::abort();
            raise(c.signal);
            _exit(CameBack);
        case Source::AnotherProcess: {
            const char go = 'r';
            if (write(ready[1], &go, 1) != 1)
                _exit(1);
            // As the program's waits: the signal is held until it is taken
            // from its descriptor, where a fault signal's handler passes it on.
            while (!platform::BreakRequested()) {
                pollfd held{platform::posix::BreakSignalDescriptor(), POLLIN, 0};
                poll(&held, 1, -1);
                platform::posix::TakeSignals();
            }
            _exit(BreakNoted);
        }
        }
        _exit(1);
    }
    close(ready[1]);
    char go = 0;
    if (c.source == Source::AnotherProcess && read(ready[0], &go, 1) == 1)
        kill(child, c.signal);
    close(ready[0]);
    // A handler that returned from a real fault would meet it again for
    // ever: such a child is ended after a bound no sound run comes near.
    int status = 0;
    bool ended = false;
    for (int tries = 0; tries < 2000 && !ended; ++tries) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            usleep(5'000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return Ending{false, -1, 0, true};
    }
    Ending ending;
    ending.exited = WIFEXITED(status);
    ending.code = ending.exited ? WEXITSTATUS(status) : -1;
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ending;
}

class FaultSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(FaultSignalTest, OnlyOneSentByAnotherProcessIsABreak)
{
    const SignalCase& c = GetParam();
    const Ending ending = RunInChild(c);
    ASSERT_FALSE(ending.hung) << "the child never ended";
    if (c.source == Source::AnotherProcess) {
        EXPECT_TRUE(ending.exited) << "killed by signal " << ending.signal;
        EXPECT_EQ(ending.code, BreakNoted);
        return;
    }
    EXPECT_FALSE(ending.exited && ending.code == CameBack) << "the process went on past the signal";
    EXPECT_FALSE(ending.exited && ending.code == BreakNoted);
#if !defined(__SANITIZE_ADDRESS__)
    // Without a sanitizer to report it, the default action ends the process.
    EXPECT_EQ(ending.signal, c.signal) << "exit code " << ending.code;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FaultSignalTest,
    ::testing::Values(SignalCase{"RealSegv", SIGSEGV, Source::RealFault},
                      SignalCase{"RealFpe", SIGFPE, Source::RealFault},
                      SignalCase{"RealIll", SIGILL, Source::RealFault},
                      SignalCase{"RealBus", SIGBUS, Source::RealFault},
                      SignalCase{"OwnAbort", SIGABRT, Source::OwnCall},
                      SignalCase{"OwnSegv", SIGSEGV, Source::OwnCall},
                      SignalCase{"OwnTrap", SIGTRAP, Source::OwnCall},
                      SignalCase{"SentSegv", SIGSEGV, Source::AnotherProcess},
                      SignalCase{"SentAbrt", SIGABRT, Source::AnotherProcess},
                      SignalCase{"SentSys", SIGSYS, Source::AnotherProcess},
                      SignalCase{"SentUsr1", SIGUSR1, Source::AnotherProcess},
                      SignalCase{"SentLastRealTime", SIGRTMAX, Source::AnotherProcess}),
    [](const ::testing::TestParamInfo<SignalCase>& parameter) { return std::string(parameter.param.name); });

// The signals the program holds and reads from their descriptor, each in a
// child process of its own that waits as the program's waits do: until the
// descriptor is readable, then taking what it holds.

enum class Held {
    StopRequestWhileNobodyWatches,  // stops the process, as SIGTSTP's default does
    StopRequestFoundIgnored,        // started by a shell without job control: nothing
    ResizeWhileWatched,             // noted for the terminal console
    SignalBeforeTheWait,            // the wait that follows ends at once
    BrokenPipe,                     // a write fails with EPIPE, and the process goes on
};

struct HeldCase {
    const char* name;
    Held held;
};

void PrintTo(const HeldCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr int ResizeNoted = 44;
constexpr int WaitedOnlyBriefly = 45;

// As the program waits: on the held signals' descriptor, taking them.
[[noreturn]] void WaitForBreakAndExit(bool watchJobSignals)
{
    for (;;) {
        pollfd held{platform::posix::BreakSignalDescriptor(), POLLIN, 0};
        poll(&held, 1, -1);
        platform::posix::TakeSignals();
        if (watchJobSignals && platform::posix::TakeJobSignals().resized)
            _exit(ResizeNoted);
        if (platform::BreakRequested())
            _exit(BreakNoted);
    }
}

class HeldSignalTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldSignalTest, ActsAsTheProgramNeedsIt)
{
    const Held held = GetParam().held;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        setpgid(0, 0);  // a group of its own, with a parent outside it: not orphaned, so it can be stopped
        if (held == Held::StopRequestFoundIgnored)
            signal(SIGTSTP, SIG_IGN);
        platform::posix::InstallBreakHandlers();
        platform::posix::WatchJobSignals(held == Held::ResizeWhileWatched);
        if (held == Held::SignalBeforeTheWait) {
            kill(getpid(), SIGTERM);
            pollfd signals{platform::posix::BreakSignalDescriptor(), POLLIN, 0};
            _exit(poll(&signals, 1, 30'000) == 1 ? WaitedOnlyBriefly : 1);
        }
        if (held == Held::BrokenPipe) {
            int unread[2];
            if (pipe(unread) != 0)
                _exit(1);
            close(unread[0]);
            const char byte = 'x';
            _exit(write(unread[1], &byte, 1) == -1 && errno == EPIPE ? CameBack : 1);
        }
        const char go = 'r';
        if (write(ready[1], &go, 1) != 1)
            _exit(1);
        WaitForBreakAndExit(held == Held::ResizeWhileWatched);
    }
    close(ready[1]);
    char go = 0;
    const bool waiting = read(ready[0], &go, 1) == 1;
    close(ready[0]);
    int status = 0;
    if (waiting) {
        switch (held) {
        case Held::StopRequestWhileNobodyWatches:
            kill(child, SIGTSTP);
            ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
            EXPECT_TRUE(WIFSTOPPED(status)) << "the process did not stop";
            kill(child, SIGCONT);
            kill(child, SIGUSR1);
            break;
        case Held::StopRequestFoundIgnored:
            kill(child, SIGTSTP);
            kill(child, SIGUSR1);
            break;
        case Held::ResizeWhileWatched:
            kill(child, SIGWINCH);
            break;
        default:
            break;
        }
    }
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSTOPPED(status) ? "stopped" : "killed by a signal");
    const int expected = held == Held::ResizeWhileWatched    ? ResizeNoted
                         : held == Held::SignalBeforeTheWait ? WaitedOnlyBriefly
                         : held == Held::BrokenPipe          ? CameBack
                                                             : BreakNoted;
    EXPECT_EQ(WEXITSTATUS(status), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HeldSignalTest,
    ::testing::Values(HeldCase{"StopRequestWhileNobodyWatches", Held::StopRequestWhileNobodyWatches},
                      HeldCase{"StopRequestFoundIgnored", Held::StopRequestFoundIgnored},
                      HeldCase{"ResizeWhileWatched", Held::ResizeWhileWatched},
                      HeldCase{"SignalBeforeTheWait", Held::SignalBeforeTheWait},
                      HeldCase{"BrokenPipe", Held::BrokenPipe}),
    [](const ::testing::TestParamInfo<HeldCase>& parameter) { return std::string(parameter.param.name); });

}  // namespace

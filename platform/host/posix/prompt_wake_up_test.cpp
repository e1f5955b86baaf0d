// The real-time priority a long wait asks for, as the scheduler sees it.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/posix/prompt_wake_up.h"

namespace platform {
namespace {

int Policy()
{
    return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
}

// Runs `check` in a child process, so the test's own scheduling stays as it
// was; the child's exit status is the check's result.
bool InChild(bool (*check)())
{
    const pid_t child = fork();
    if (child == 0)
        _exit(check() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool AllowedToRaise()
{
    sched_param realTime{};
    realTime.sched_priority = 1;
    if (sched_setscheduler(0, SCHED_FIFO, &realTime) != 0)
        return false;
    sched_param ordinary{};
    sched_setscheduler(0, SCHED_OTHER, &ordinary);
    return true;
}

TEST(PromptWakeUpTest, RaisesAnOrdinaryProgramWhereAllowedAndGivesItBack)
{
    EXPECT_TRUE(InChild([] {
        const bool allowed = AllowedToRaise();
        posix::PromptWakeUp promptness;
        promptness.Ask();
        if (promptness.Raised() != allowed)
            return false;
        if (Policy() != (allowed ? SCHED_FIFO : SCHED_OTHER))
            return false;
        promptness.Relax();
        return !promptness.Raised() && Policy() == SCHED_OTHER;
    }));
}

TEST(PromptWakeUpTest, AProgramRefusedItRunsAsBefore)
{
    EXPECT_TRUE(InChild([] {
        // Root may always raise itself; as nobody, with no real-time limit, nobody may.
        if (getuid() == 0 && setuid(65534) != 0)
            return false;
        if (AllowedToRaise())
            return true;  // this host lets everyone: nothing to show here
        posix::PromptWakeUp promptness;
        promptness.Ask();
        promptness.Ask();  // asked once only, and refused quietly
        promptness.Relax();
        return !promptness.Raised() && Policy() == SCHED_OTHER;
    }));
}

TEST(PromptWakeUpTest, ABatchJobKeepsItsOwnPolicy)
{
    EXPECT_TRUE(InChild([] {
        sched_param none{};
        if (sched_setscheduler(0, SCHED_BATCH, &none) != 0)
            return false;
        posix::PromptWakeUp promptness;
        promptness.Ask();
        promptness.Relax();
        return !promptness.Raised() && Policy() == SCHED_BATCH;
    }));
}

}  // namespace
}  // namespace platform

#include "platform/host/posix/prompt_wake_up.h"

#include <sched.h>

namespace platform::posix {
namespace {

constexpr int LowestRealTimePriority = 1;

}  // namespace

void PromptWakeUp::Ask()
{
    if (state_ == State::Unknown) {
        // Only an ordinary program is raised, so that one started at a
        // real-time priority, or as a batch job, keeps what it was given.
        state_ = sched_getscheduler(0) == SCHED_OTHER ? State::Ordinary : State::NotOurs;
    }
    if (state_ != State::Ordinary)
        return;
    // Reset on fork: nothing the program might start inherits it.
    sched_param realTime{};
    realTime.sched_priority = LowestRealTimePriority;
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &realTime) == 0)
        state_ = State::Raised;
    else
        state_ = State::NotOurs;  // refused: asked once, not again
}

void PromptWakeUp::Relax()
{
    if (state_ != State::Raised)
        return;
    sched_param ordinary{};
    ordinary.sched_priority = 0;
    sched_setscheduler(0, SCHED_OTHER, &ordinary);
    state_ = State::Ordinary;
}

}  // namespace platform::posix

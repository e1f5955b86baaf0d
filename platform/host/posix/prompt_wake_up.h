#pragma once

// A prompt wake-up at the end of a long wait, where the host allows it. On
// a host whose every core is busy, a sleeping program of ordinary priority
// is woken when the scheduler gets round to it, which can be milliseconds
// past its deadline. So a long wait runs at the lowest real-time priority
// (SCHED_FIFO 1), which the scheduler wakes at once, and ordinary priority
// comes back when the program next waits: the stretch in between is the
// wait's spun-out end and the first thing done after it, well under a
// millisecond of the processor.
//
// Real-time priority is for root, or for a user whom RLIMIT_RTPRIO allows
// it (limits.conf's "rtprio"). Where it is refused the program runs as
// before, at its own priority; a program already started at a real-time
// priority (chrt) keeps its own.

namespace platform::posix {

class PromptWakeUp {
public:
    // Asks for real-time priority; nothing when it is refused or not ours to change.
    void Ask();
    // Back to the priority the program had.
    void Relax();
    // Whether the program runs at real-time priority now.
    bool Raised() const { return state_ == State::Raised; }

private:
    enum class State { Unknown, Ordinary, Raised, NotOurs };
    State state_ = State::Unknown;
};

}  // namespace platform::posix

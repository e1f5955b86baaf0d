/*
 * Plays a serial line and its far end in memory, with the time passed in by the caller. Transmit
 * records each accepted byte with its moment and settings, and the output queries work out from
 * the last record whether the line is still busy. Inject queues bytes with the moment they fall
 * due, and Receive hands them out in the order they were queued.
 */
#include "testing/memory_serial_line.h"

#include <algorithm>

namespace platform::testing {

bool MemorySerialLine::Attach()
{
    if (!fitted_ || !refusal_.empty())
        return false;
    attached_ = true;
    return true;
}

void MemorySerialLine::Detach()
{
    attached_ = false;
    ++detachCount_;
}

void MemorySerialLine::Inject(std::span<const std::uint8_t> bytes, Microseconds from)
{
    for (std::uint8_t byte : bytes)
        incoming_.push_back(Incoming{byte, from});
}

pc::ModemStatusLines MemorySerialLine::ModemStatus(Microseconds)
{
    // The far end is a receiver that is switched on: DSR and DCD up.
    const bool clearToSend = !clearToSendOff_ && sent_.size() < clearToSendUntil_;
    return pc::ModemStatusLines{clearToSend, true, false, true};
}

bool MemorySerialLine::Transmit(std::uint8_t byte, Microseconds now)
{
    // Counted before the refusal, so refused attempts show in the count but not in sent_.
    ++transmitCalls_;
    if (refuseBytes_)
        return false;
    sent_.push_back(SentByte{byte, now, settings_});
    return true;
}

pc::OutputState MemorySerialLine::Output(Microseconds now)
{
    ++outputCalls_;
    if (sent_.empty())
        return pc::OutputState::Drained;
    if (sent_.size() > keptUntil_)
        return pc::OutputState::Lost;
    const SentByte& last = sent_.back();
    const Microseconds characterTime = last.settings.CharacterTime();
    // Forever is handled apart, so that it is not added to a time below.
    if (drainDelay_ == Forever || characterTime == Forever)
        return pc::OutputState::Draining;
    // A byte sent at 1000 with a character time of 100 and a delay of 50 is Draining up to 1149
    // and Drained from 1150.
    return now >= last.time + characterTime + drainDelay_ ? pc::OutputState::Drained : pc::OutputState::Draining;
}

// Needs at least one sent byte; both callers check for that first.
Microseconds MemorySerialLine::FarEndDoneAt() const
{
    const SentByte& last = sent_.back();
    const Microseconds characterTime = last.settings.CharacterTime();
    return characterTime == Forever ? Forever : last.time + characterTime + farEndDelay_;
}

pc::OutputState MemorySerialLine::FarEndOutput(Microseconds now)
{
    ++farEndCalls_;
    // With no delay and no loss set, the far end counts as done at once, without waiting for the
    // character time. A loss shows only when FarEndDoneAt has come.
    if (sent_.empty() || (farEndDelay_ == 0 && !farEndLost_))
        return pc::OutputState::Drained;
    if (now < FarEndDoneAt())
        return pc::OutputState::Draining;
    return farEndLost_ ? pc::OutputState::Lost : pc::OutputState::Drained;
}

Microseconds MemorySerialLine::FarEndDeadline() const
{
    return sent_.empty() ? Forever : FarEndDoneAt();
}

std::vector<std::uint8_t> MemorySerialLine::SentValues() const
{
    std::vector<std::uint8_t> values;
    values.reserve(sent_.size());
    for (const auto& sent : sent_)
        values.push_back(sent.value);
    return values;
}

std::optional<std::uint8_t> MemorySerialLine::Receive(Microseconds now)
{
    // Read in batches, a byte taken in is the line's from then on, whatever
    // moment the UART receives it at.
    if (incoming_.empty() || incoming_.front().from > std::max(now, takenUpTo_))
        return std::nullopt;
    const std::uint8_t value = incoming_.front().value;
    incoming_.pop_front();
    return value;
}

std::size_t MemorySerialLine::TakeUpArrivals(Microseconds now)
{
    takenUpTo_ = std::max(takenUpTo_, now);
    std::size_t arrived = 0;
    // Counts without removing, and stops at the first byte not yet due. With bytes due at 10, 20
    // and 30, a call at 25 returns 2, and Receive(12) can then hand out both.
    while (arrived < incoming_.size() && incoming_[arrived].from <= takenUpTo_)
        ++arrived;
    return arrived;
}

Microseconds MemorySerialLine::NextReceiveTime() const
{
    return incoming_.empty() ? Forever : incoming_.front().from;
}

}  // namespace platform::testing

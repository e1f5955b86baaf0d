#pragma once

// The pretend receiver on its own thread, for tests that run the program
// against a pseudo-terminal as COM1.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <concepts>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "testing/receiver_commands.h"
#include "tools/receiver_sim/receiver_simulator.h"
#include "tools/term_harness/launcher.h"

namespace e2e {

// A pseudo-terminal hands each byte to its reader through a kernel worker
// bound to one processor; a busy task there can hold it back, and on a
// loaded machine (other builds and suites beside this one) by tens of
// milliseconds: a byte before the pause read late shortens the gap the
// receiver measures, a byte after it read late lengthens it. The exact
// pause is asserted in virtual time, and its host-time precision is measured
// by the benchmark; in host time the bounds only tell half a second from no
// pause, from one in the wrong place and from one made twice.
inline constexpr std::chrono::microseconds ShortestPauseAccepted{400'000};
inline constexpr std::chrono::microseconds LongestPauseAccepted{750'000};

// The receiver stamps each byte when it wakes to read it; a late wake-up
// would shorten the gaps it measures. Real-time scheduling keeps wake-ups
// prompt where it is allowed (as root); elsewhere the thread runs as usual.
inline void PreferPromptWakeups()
{
    sched_param parameters{};
    parameters.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
}

// The receiver listens on a thread of its own until the program has opened
// and closed the line, or the test stops it.
class Receiver {
public:
    explicit Receiver(bool chatter = false)
        : Receiver([chatter](receiver_sim::ReceiverSimulator& simulator) { simulator.ChatterWhileOpen(chatter); })
    {
    }
    // `setUp` gives the simulator its behaviour (flood, hang-up, ...) before it starts listening.
    template <typename SetUp>
        requires std::invocable<SetUp&, receiver_sim::ReceiverSimulator&>
    explicit Receiver(SetUp setUp)
    {
        setUp(simulator_);
        thread_ = std::thread([this] {
            PreferPromptWakeups();
            while (!stop_ && simulator_.Step(std::chrono::milliseconds(5)))
                byteCount_ = simulator_.Bytes().size();
            byteCount_ = simulator_.Bytes().size();
            done_ = true;
        });
    }
    ~Receiver() { Stop(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    const std::string& DeviceName() const { return simulator_.DeviceName(); }
    // Waits until the program closed the line; false after the timeout.
    bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done_;
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Only once the thread has ended (WaitForClose or Stop).
    const receiver_sim::ReceiverSimulator& Simulator() const { return simulator_; }
    // What the receiver logged, for failure messages; only once the thread has ended.
    std::vector<std::string> Log() { return simulator_.TakeLog(); }
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> values;
        for (const auto& byte : simulator_.Bytes())
            values.push_back(byte.value);
        return values;
    }
    // How many bytes have arrived so far; safe while the receiver listens.
    std::size_t BytesSoFar() const { return byteCount_.load(); }

private:
    receiver_sim::ReceiverSimulator simulator_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> byteCount_{0};
    std::thread thread_;
};

// Every byte the receiver got, with its time and the settings it went
// under, and every setting it saw: what a failure message needs.
inline std::string DescribeLine(const receiver_sim::ReceiverSimulator& simulator)
{
    std::string text = "settings seen:\n";
    for (std::size_t index = 0; index < simulator.Settings().size(); ++index)
        text += "  [" + std::to_string(index) + "] " + simulator.Settings()[index].Describe() + "\n";
    text += "bytes:\n";
    for (std::size_t index = 0; index < simulator.Bytes().size(); ++index) {
        const auto& byte = simulator.Bytes()[index];
        char line[64];
        std::snprintf(line, sizeof line, "  %+10.3f ms  %02X  under ", static_cast<double>(byte.sinceFirst.count()) / 1000.0,
                      byte.value);
        const auto* under = simulator.SettingsAt(index);
        text += line + (under == nullptr ? std::string("no settings") : "[" + std::to_string(under - simulator.Settings().data()) + "]") + "\n";
    }
    return text;
}

// What the receiver got once the program closed the line: exactly the
// model's commands, sent under its speed and 8N1 in raw mode, held until
// the device got its own settings back, and the pause before "H0" of about
// half a second (see ShortestPauseAccepted).
inline void ExpectCommandsOnTheLine(Receiver& receiver, const platform::testing::ReceiverCommands& commands)
{
    const std::vector<std::uint8_t>& expected = commands.bytes;
    const unsigned baud = commands.baud;
    const std::size_t lastBeforePause = commands.LastBeforePause();
    ASSERT_TRUE(receiver.WaitForClose());
    const auto& simulator = receiver.Simulator();
    ASSERT_EQ(receiver.Bytes(), expected) << DescribeLine(simulator);
    // Opening the device may first show raw mode at its old speed, before the
    // program sets its own; the bytes go under the settings the program set
    // last before it put the device's own back, every byte under the same.
    const auto& settings = simulator.Settings();
    ASSERT_GE(settings.size(), 2u) << DescribeLine(simulator);
    const receiver_sim::LineSettingsSeen wanted{{}, baud, 8, 'N', 1, true};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const auto* under = simulator.SettingsAt(index);
        ASSERT_NE(under, nullptr) << "byte " << index << " came before any settings\n" << DescribeLine(simulator);
        EXPECT_EQ(under->Describe(), wanted.Describe()) << "the settings byte " << index << " went under\n"
                                                        << DescribeLine(simulator);
    }
    // Counted in settings seen: the one the bytes went under, and the last before the device's own came back.
    const auto flowing = static_cast<std::size_t>(simulator.SettingsAt(0) - settings.data());
    EXPECT_EQ(flowing, settings.size() - 2)
        << "the settings changed after the first byte other than to put the device's own back\n"
        << DescribeLine(simulator);
    const auto& bytes = simulator.Bytes();
    const auto gap = bytes[lastBeforePause + 1].sinceFirst - bytes[lastBeforePause].sinceFirst;
    EXPECT_GE(gap, ShortestPauseAccepted) << DescribeLine(simulator);
    // Under a launcher (valgrind) the program runs tens of times slower and
    // the bytes after the pause go out late by as much; slowness only
    // lengthens the gap, so the lower bound still holds there.
    if (!term_harness::UnderLauncher()) {
        EXPECT_LE(gap, LongestPauseAccepted) << DescribeLine(simulator);
    }
    EXPECT_FALSE(settings.back().raw) << "the device did not get its settings back\n" << DescribeLine(simulator);
}

}  // namespace e2e

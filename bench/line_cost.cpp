/*
 * Measures the CPU time and heap allocations that one received or sent byte costs on the emulated
 * PC. An OpenPort joins a ReadyLine to a rig, and each timed iteration moves the virtual clock on
 * by one character time and handles one byte. Afterwards the counters of the line and the port are
 * checked, so that a run which did not do the expected work gives an error and not a figure.
 * RegisterLineCostBenchmarks has to come before the benchmarks are run, and AddLineCostFigures
 * after, with the results keyed by the registered names.
 */
#include "bench/line_cost.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <optional>

#include "platform/pc/serial_line.h"
#include "serial/com_port.h"
#include "testing/allocation_count.h"
#include "testing/rig.h"

namespace bench {
namespace {

using platform::Microseconds;
using platform::testing::AllocationCount;
using platform::pc::LineSettings;
using platform::pc::ModemControlLines;
using platform::pc::ModemStatusLines;

constexpr std::uint16_t Model535Baud = 4800;
constexpr double FloodBytesPerSecond = 480;  // 4800 baud at 10 bits a character
constexpr double CoreShareGoal = 0.01;
constexpr double FlatnessGoal = 1.5;  // a full buffer costs no more than this times an empty one
// RxHead is set back to 0 on reaching this, in the storing case alone.
constexpr std::int16_t RefillBelow = 4000;  // keeps the ring buffer from filling
constexpr int Repetitions = 5;  // the figures take the median

// Exactly 0 shows as 0; anything else with the digits that make it visible.
std::string Count(double perIteration)
{
    if (perIteration == 0)
        return "0";
    std::array<char, 32> text{};
    // Two significant digits: 0.00123 shows as 0.0012, where two fixed decimals would show 0.00.
    std::snprintf(text.data(), text.size(), "%.2g", perIteration);
    return text.data();
}

// These names serve both to register the cases and to find their results, so one changed in a
// single place would lose its rows.
const std::string StoringName = "ReceiveInterruptPerByte/buffer_storing";
const std::string FullName = "ReceiveInterruptPerByte/buffer_full";
const std::string SendName = "ComSendCharOnAReadyLine";

// The cheapest line there is: the far end always has a byte ready, CTS is on
// and every byte sent is taken at once. What is measured is the PC's cost.
class ReadyLine final : public platform::pc::SerialLine {
public:
    bool Exists() override { return true; }
    bool Attach() override { return true; }
    std::string FailureReason() const override { return {}; }
    std::string DeviceName() const override { return "ready line"; }
    // CharacterTime is worked out from these settings, so the benchmarks ask for it after the port
    // has been opened.
    void Configure(const LineSettings& settings) override { settings_ = settings; }
    void SetModemControl(const ModemControlLines&) override {}
    ModemStatusLines ModemStatus(Microseconds) override { return ModemStatusLines{true, true, false, true}; }
    bool Transmit(std::uint8_t, Microseconds) override
    {
        ++sent_;
        return true;
    }
    platform::pc::OutputState Output(Microseconds) override { return platform::pc::OutputState::Drained; }
    std::optional<std::uint8_t> Receive(Microseconds) override
    {
        // A silent line gives no byte and leaves the count alone; a talking one sends the low byte
        // of the count, so the values run 1 to 255, then 0, and round again.
        if (!talking_)
            return std::nullopt;
        ++received_;
        return static_cast<std::uint8_t>(received_);
    }
    // Time 0 is never in the future, so a talking line has its next byte due at whatever time it
    // is asked.
    Microseconds NextReceiveTime() const override { return talking_ ? 0 : platform::Forever; }
    void Detach() override {}

    void Talk(bool talking) { talking_ = talking; }
    std::uint64_t Sent() const { return sent_; }
    std::uint64_t Received() const { return received_; }
    Microseconds CharacterTime() const { return settings_.CharacterTime(); }

private:
    LineSettings settings_{};
    bool talking_ = false;
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
};

// COM1 open at 4800 baud on a PC in virtual time, as the program opens it.
struct OpenPort {
    // Declared before the rig, which is given its address, and so destroyed after it. ComClose
    // runs in the destructor's body, while both still exist.
    ReadyLine line;
    platform::testing::Rig rig{platform::testing::RigWiring{.com1Line = &line}};

    OpenPort()
    {
        // RxHead, RxOverflow and TxDropCount live outside this struct and outlast it, hence a
        // reset before each open.
        ComReset();
        if (!ComOpen(1, Model535Baud, 'N', 8, 1))
            std::abort();
    }
    ~OpenPort() { ComClose(); }
};

// Both cases run the same timed loop. They differ in whether the receive buffer is kept from
// filling or has overflowed before the timing starts.
void ReceiveInterruptPerByte(benchmark::State& state, bool bufferFull)
{
    OpenPort port;
    port.line.Talk(true);
    const Microseconds characterTime = port.line.CharacterTime();
    if (bufferFull) {
        // Filling happens ahead of the timed loop and costs the figure nothing. It ends because
        // the line is already talking; a silent one would never set RxOverflow.
        while (!RxOverflow) {
            port.rig.Clock().Advance(characterTime);
            port.rig.Machine().Service();
        }
    }
    // Read after the filling, so the differences taken later cover the timed iterations alone.
    const std::uint64_t receivedBefore = port.line.Received();
    const unsigned long long allocationsBefore = AllocationCount();
    std::uint64_t stored = 0;
    for (auto _ : state) {
        // One character time passes; the UART takes the next byte and interrupts.
        port.rig.Clock().Advance(characterTime);
        port.rig.Machine().Service();
        // The full case must not come here, or its buffer would have room again. With one byte
        // stored per iteration, 10000 iterations leave 8000 in stored and 2000 in RxHead.
        if (!bufferFull && RxHead >= RefillBelow) {
            stored += static_cast<std::uint64_t>(RxHead);
            RxHead = 0;  // as if a reader had taken the bytes out
        }
    }
    // Taken before the counters are touched, because adding an entry to them can itself allocate.
    const unsigned long long made = AllocationCount() - allocationsBefore;
    const auto iterations = static_cast<std::uint64_t>(state.iterations());
    state.counters["allocations_per_byte"] = static_cast<double>(made) / static_cast<double>(iterations);
    // An iteration that received nothing would make the cost per byte look lower than it is.
    if (port.line.Received() - receivedBefore != iterations)
        state.SkipWithError("not one received byte per iteration");
    if (bufferFull && !RxOverflow)
        state.SkipWithError("the buffer was not full");
    // What was cleared away plus what is still in the buffer must account for the iterations.
    if (!bufferFull && stored + static_cast<std::uint64_t>(RxHead) < iterations)
        state.SkipWithError("a byte was not stored");
}

// The clock step is inside the timed loop as well, so the figure covers it together with
// ComSendChar.
void ComSendCharOnAReadyLine(benchmark::State& state)
{
    OpenPort port;
    const Microseconds characterTime = port.line.CharacterTime();
    const std::uint64_t sentBefore = port.line.Sent();
    const unsigned long long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        // The last character has gone out: CTS and THRE are both set at the first look.
        port.rig.Clock().Advance(characterTime);
        ComSendChar('H');
    }
    const unsigned long long made = AllocationCount() - allocationsBefore;
    state.counters["allocations_per_byte"] = static_cast<double>(made) / static_cast<double>(state.iterations());
    // A dropped character or one the line never got would mean that another path than the ready
    // line was timed.
    if (port.line.Sent() - sentBefore != static_cast<std::uint64_t>(state.iterations()) || TxDropCount != 0)
        state.SkipWithError("a byte was not sent at once");
}

}  // namespace

void RegisterLineCostBenchmarks()
{
    // The reporter in main.cpp keeps the median, which is one of the aggregates, so the single
    // repetitions need not be reported.
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kNanosecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
    };
    configure(benchmark::RegisterBenchmark(StoringName.c_str(), ReceiveInterruptPerByte, false));
    configure(benchmark::RegisterBenchmark(FullName.c_str(), ReceiveInterruptPerByte, true));
    configure(benchmark::RegisterBenchmark(SendName.c_str(), ComSendCharOnAReadyLine));
}

void AddLineCostFigures(FigureTable& table, const BenchmarkResults& results)
{
    // A case may have no result, for instance when a benchmark filter left it out; its rows are
    // then left out too.
    const auto find = [&](const std::string& name) -> std::optional<BenchmarkResult> {
        const auto found = results.find(name);
        if (found == results.end())
            return std::nullopt;
        return found->second;
    };
    const auto storing = find(StoringName);
    const auto full = find(FullName);
    const auto send = find(SendName);
    if (storing && full) {
        // For example 100 ns storing and 140 ns full give 1.40, which is within the goal of 1.5.
        const double flatness = full->cpuNanoseconds / storing->cpuNanoseconds;
        table.Add({"Receive interrupt per byte, emulated PC (Google Benchmark), buffer storing / full",
                   Fixed(storing->cpuNanoseconds, 0) + " / " + Fixed(full->cpuNanoseconds, 0) + " ns",
                   "full against storing", Fixed(flatness, 2), "flat (<= " + Fixed(FlatnessGoal, 1) + ")",
                   flatness <= FlatnessGoal});
        // The larger of the two cases is judged, so a 0 here means that neither allocated.
        const double allocationsPerByte = std::max(storing->allocationsPerIteration, full->allocationsPerIteration);
        table.Add({"Receive interrupt, heap allocations per byte", Count(allocationsPerByte), "-", "-", "0",
                   allocationsPerByte == 0});
        // Nanoseconds per byte times bytes per second, over the nanoseconds in a second: 200 ns
        // gives 200 * 480 / 1e9 = 0.000096, shown as 0.0096 %.
        const double share = std::max(storing->cpuNanoseconds, full->cpuNanoseconds) * FloodBytesPerSecond / 1e9;
        table.Add({"Receive interrupt at 4800 baud flood (480 bytes/s), share of a core",
                   Fixed(share * 100, 4) + " %", "one core", Fixed(share, 6), "< 1 %", share < CoreShareGoal});
    }
    if (send) {
        table.Add({"ComSendChar on a ready line, emulated PC (Google Benchmark)", Fixed(send->cpuNanoseconds, 0) + " ns",
                   "-", "-", "-", std::nullopt});
        table.Add({"ComSendChar, heap allocations per byte", Count(send->allocationsPerIteration), "-", "-", "0",
                   send->allocationsPerIteration == 0});
    }
}

}  // namespace bench

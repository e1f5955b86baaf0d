/*
 * Measures the rttyoff program against a shell script doing the same job and adds the results to a
 * FigureTable, with goals where there are any. RunOnce launches one peer, waits for its end,
 * checks the bytes a LineRecorder received and returns times, CPU and memory. AddLineFigures
 * gathers those into Series, AddCountedFigures makes runs under callgrind and strace, and
 * AddTerminalFigures counts the bytes drawn while keys are typed. CONFIG.DAT in the scratch
 * directory has to name the model before the program runs for it. Times stay in microseconds until
 * printed, and a failed run throws instead of yielding a figure.
 */
#include "bench/program_figures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/line_recorder.h"
#include "bench/pty_program.h"
#include "testing/scratch_directory.h"
#include "testing/ser2net_server.h"

namespace bench {
namespace {

constexpr double Pause = 500'000;  // us, from the last byte of "X0" to "H0"
constexpr double BitsPerCharacter = 10;  // start bit, 8 data bits, stop bit
// Half a millisecond above Pause. The goal texts in the table rows spell this limit and some
// others out as literals, so a changed constant needs its text changed too.
constexpr double MaximumGap = 500'500;
constexpr double MaximumGapUnderLoad = 501'000;
// Against the physical limit of 516.7 ms for model 535 this leaves about 2.6 ms for starting,
// drawing and ending.
constexpr double WallGoalRatio = 1.005;
constexpr double CpuGoalRatio = 0.6;          // of the shell peer's
constexpr double FirstByteGoalRatio = 1.0;    // of the shell peer's
constexpr double PeakMemoryGoalRatio = 1.0;   // of the shell peer's sh
constexpr int GapRuns = 100;                  // stamped runs, the models taking turns
constexpr int LoadedRuns = 10;                // runs with two spinning processes per core
// Connecting and the negotiation on this host: a few round trips of well
// under a millisecond each, and ser2net opening its device.
constexpr double NetworkFirstByteGoal = 20'000;
constexpr std::size_t TypedKeyGoalBytes = 30;
constexpr double FloodCoreShareGoal = 0.01;
// Matches the baud rate of model 535 only, which is why the flooded run is made for that model
// alone.
constexpr unsigned FloodBytesPerSecond = 480;  // 4800 baud at 10 bits a character
constexpr double MinimumFloodShare = 0.9;       // of the bytes the flood should have sent

// Also bounds the much slower runs under callgrind and strace, since they go through RunOnce too.
constexpr Microseconds RunTimeout = 15'000'000;
// Counted from the end of the process: its last bytes may still be on their way to the recorder's
// thread by then.
constexpr Microseconds LineSettleTimeout = 2'000'000;
// The program draws once it waits for a key, then writes nothing until the
// next one: this long without output means the picture is complete.
constexpr Microseconds QuietAfterDrawing = 200'000;
constexpr Microseconds ScreenTimeout = 10'000'000;

// One device model: the bytes it must put on the line and the pause in the middle of them. The
// beforePause and afterPause strings must not be empty, as the gap is taken between the last byte
// of one and the first of the other.
struct Model {
    std::int16_t number;
    unsigned baud;
    std::string beforePause;  // the bytes on the line before the pause
    std::string afterPause;
    // Has to stay in step with beforePause: the backslash escapes here are turned into carriage
    // returns by the shell's printf, and RunOnce holds both peers to the same Expected() bytes.
    std::string printfBefore;  // the same as printf(1) formats, for the shell peer
    std::string printfAfter;

    // Microseconds per character: 10 bits at 4800 baud take 2083.3 us, at 1200 baud 8333.3 us.
    double CharacterTime() const { return BitsPerCharacter * 1e6 / baud; }
    // On a real line the last byte before the pause is handed over once the
    // ones before it have gone out; after the pause every byte goes out whole.
    double PhysicalLimit() const
    {
        // Model 535 has 6 bytes before the pause and 3 after, so (5 + 3) x 2083.3 + 500,000 =
        // 516,667 us; model 525 has 4 and 2, so (3 + 2) x 8333.3 + 500,000 = 541,667 us.
        return static_cast<double>(beforePause.size() - 1 + afterPause.size()) * CharacterTime() + Pause;
    }
    // An index into the recorded bytes, and into the hand-over stamps as well: 5 for model 535, so
    // the gap runs from byte 5 to byte 6.
    std::size_t LastBeforePause() const { return beforePause.size() - 1; }
    std::string Expected() const { return beforePause + afterPause; }
};

// The order matters: the loaded runs and the memory runs take Models.front() and are labelled as
// model 535. The stamped runs are shared out evenly only while GapRuns is a multiple of the number
// of models.
const std::array<Model, 2> Models{{
    {535, 4800, "H1\rX0\r", "H0\r", "H1\\rX0\\r", "H0\\r"},
    {525, 1200, "H1X0", "H0", "H1X0", "H0"},
}};

// The shell peer: the same job with stty, printf and sleep on the same line.
constexpr const char* ShellPeerScript =
    "stty -F \"$1\" \"$2\" raw cs8 -parenb -cstopb; printf \"$3\" > \"$1\"; sleep 0.5; printf \"$4\" > \"$1\"";

// Compared with the whole screen row, followed by the field in brackets, so one changed character
// in the program's prompt makes AddTerminalFigures time out and throw.
constexpr const char* PortPrompt = "Enter your com port (eg 1 for COM1:, 0 for demo): number <ESC> quits:";
constexpr const char* KeyNotANumber = "Key not a number";
constexpr int PortPromptRow = 11;
constexpr int StatusRow = 25;
// The digits the field has room for; the expected row is padded with blanks to this width.
constexpr std::size_t PortFieldWidth = 5;
constexpr const char* Escape = "\x1b";

enum class Peer { Program, Shell };

// What one successful run yields. RunOnce throws on a wrong exit code or wrong bytes, so a LineRun
// that reaches a Series comes from a run that did the whole job.
struct LineRun {
    Ending ending;
    double firstByte = 0;    // us from the start
    double gap = 0;          // us from the last byte before the pause to the next, as the receiver read them
    double handOverGap = 0;  // the same where the program wrote them, when stamped
};

// The ways a run can differ from the plain one. The defaults describe an unmodified run, so
// callers name just the fields they change.
struct RunMode {
    bool measurePeakMemory = false;
    bool stampHandOver = false;  // preloads the stamping library
    // Borrowed, not owned: the string must outlive the RunOnce call.
    const char* com1 = nullptr;  // what COM1 is wired to, when not the line's device itself
    std::vector<std::string> under = {};  // a counting tool the run is made under (callgrind, strace)
    bool plainOutput = false;        // standard output /dev/null rather than the terminal
    const char* phase = nullptr;     // what else goes on in the run, for a failure's message
};

// The values of one figure over its runs. Median, Min and Max need at least one value, so a series
// that may have stayed empty has to be tested before it is printed.
struct Series {
    std::vector<double> values;
    void Add(double value) { values.push_back(value); }
    double Median() const
    {
        // Sorts a copy, so the values keep the order of the runs.
        std::vector<double> sorted = values;
        std::ranges::sort(sorted);
        const std::size_t middle = sorted.size() / 2;
        // With an even count the two middle values are averaged: 1, 2, 3, 10 gives 2.5.
        return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    double Min() const { return std::ranges::min(values); }
    double Max() const { return std::ranges::max(values); }
    // Both ends are allowed, and one value outside fails the whole series, unlike the goals that
    // are held against a median.
    bool AllWithin(double low, double high) const
    {
        return std::ranges::all_of(values, [&](double v) { return v >= low && v <= high; });
    }
};

std::string Milliseconds(double microseconds, int decimals = 1)
{
    return Fixed(microseconds / 1000, decimals) + " ms";
}

// The unit is written once, after the median, as in "516.9 ms (min 516.8, max 518.2)".
std::string Spread(const Series& series, int decimals = 1)
{
    return Milliseconds(series.Median(), decimals) + " (min " + Fixed(series.Min() / 1000, decimals) + ", max " +
           Fixed(series.Max() / 1000, decimals) + ")";
}

// Five bytes: the port, the model number with its low byte first, and two zero bytes. Model 535 is
// 0x0217, so the record is 01 17 02 00 00. The braces build the string from single characters,
// which keeps the zero bytes that a C string would end at.
std::string ConfigRecord(std::int16_t model)
{
    constexpr char Com1 = 1;
    return std::string{Com1, static_cast<char>(model & 0xFF), static_cast<char>(model >> 8), 0, 0};
}

// Both peers get the same settings, which fixes terminal type, locale and time zone for the
// comparison. The shell peer takes its device from its arguments and does not look at
// RTTYOFF_COM1.
std::vector<std::string> Environment(const std::string& com1)
{
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TZ=UTC0", "PATH=/usr/bin:/bin",
            "RTTYOFF_COM1=" + com1, "RTTYOFF_COM2=/dev/rttyoff-bench-no-com2"};
}

// Decimal values, so control characters show up in a failure message: "H1" and a carriage return
// become "72 49 13 ".
std::string Describe(const std::vector<StampedByte>& bytes)
{
    std::string text;
    for (const StampedByte& byte : bytes)
        text += Fixed(byte.value, 0) + ' ';
    return text;
}

// The run's kind, for a failure's message: which of the benchmark's runs it was.
std::string DescribeMode(const RunMode& mode)
{
    std::string text;
    // The first part opens the bracket and later ones follow a comma, as in " (under
    // /usr/bin/strace, plain output)". With no part added the text stays empty and no bracket is
    // closed.
    const auto add = [&text](const std::string& part) { text += (text.empty() ? " (" : ", ") + part; };
    if (mode.phase != nullptr)
        add(mode.phase);
    if (!mode.under.empty())
        add("under " + mode.under.front());
    if (mode.plainOutput)
        add("plain output");
    if (mode.stampHandOver)
        add("stamped");
    if (mode.measurePeakMemory)
        add("peak memory measured");
    if (mode.com1 != nullptr)
        add(std::string("COM1 ") + mode.com1);
    return text.empty() ? text : text + ")";
}

// A file that is missing gives an empty list rather than an error; RunOnce notices by comparing
// the number of stamps with the number of bytes expected.
std::vector<Microseconds> ReadStamps(const std::string& path)
{
    std::ifstream file(path);
    std::vector<Microseconds> stamps;
    for (Microseconds stamp = 0; file >> stamp;)
        stamps.push_back(stamp);
    return stamps;
}

// Makes one run of one peer and measures it. The line is cleared first, so whatever the recorder
// holds afterwards is taken as this run's output; two runs must therefore not share a recorder at
// the same time.
LineRun RunOnce(Peer peer, const Model& model, LineRecorder& line, const ProgramFigureOptions& options,
                const std::string& directory, RunMode mode = {})
{
    line.Clear();
    Launch launch;
    if (peer == Peer::Program)
        launch.arguments = {options.program};
    else
        launch.arguments = {"/bin/sh", "-c", ShellPeerScript, "sh", line.DeviceName(), std::to_string(model.baud),
                            model.printfBefore, model.printfAfter};
    // The counting tool goes in front of the peer's own command and becomes the process that
    // starts it.
    launch.arguments.insert(launch.arguments.begin(), mode.under.begin(), mode.under.end());
    // Wrapped round the tool as well, not just the peer. The outer shell replaces itself through
    // exec before the tool begins, so its own instructions and system calls stay out of the
    // counts. Standard error is left alone for the failure message.
    if (mode.plainOutput)
        launch.arguments.insert(launch.arguments.begin(), {"/bin/sh", "-c", "exec \"$@\" >/dev/null", "sh"});
    launch.environment = Environment(mode.com1 == nullptr ? line.DeviceName() : std::string(mode.com1));
    launch.directory = directory;
    launch.measurePeakMemory = mode.measurePeakMemory;
    const std::string stampsPath = directory + "/handover-stamps";
    // The preloaded library recognises the line by comparing the open device with RTTYOFF_COM1, so
    // stamping needs COM1 to be wired to the device itself.
    if (mode.stampHandOver) {
        // Without this, a run that wrote no stamps would be measured with those of the run before
        // it, whose count can be the same.
        std::remove(stampsPath.c_str());
        launch.environment.push_back("LD_PRELOAD=" + options.stampsLibrary);
        launch.environment.push_back("RTTYOFF_BENCH_STAMPS=" + stampsPath);
    }

    PtyProgram run(launch);
    LineRun result;
    result.ending = run.WaitForEnd(RunTimeout);
    const std::string expected = model.Expected();
    std::vector<StampedByte> bytes = line.Bytes();
    const Microseconds deadline = HostNow() + LineSettleTimeout;
    // The process has ended, but the recorder's thread may not have read its last bytes yet.
    // Polling stops as soon as enough bytes are there; at the deadline the comparison below
    // reports what is missing.
    while (bytes.size() < expected.size() && HostNow() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bytes = line.Bytes();
    }
    std::string values;
    for (const StampedByte& byte : bytes)
        values.push_back(static_cast<char>(byte.value));
    const char* who = peer == Peer::Program ? "rttyoff" : "the shell peer";
    // This check also protects the indexing that follows: once the values equal the expected
    // string, the first byte and the bytes on both sides of the pause exist.
    if (result.ending.exitCode != 0 || values != expected)
        throw std::runtime_error(std::string(who) + " for model " + std::to_string(model.number) + DescribeMode(mode) +
                                 " ended with " + std::to_string(result.ending.exitCode) + " and sent " +
                                 Describe(bytes) + "\n" + run.StandardError());
    // Both times have to come from the same clock; the recorder stamps arrivals with HostNow().
    result.firstByte = static_cast<double>(bytes.front().at - result.ending.startedAt);
    const std::size_t last = model.LastBeforePause();
    result.gap = static_cast<double>(bytes[last + 1].at - bytes[last].at);
    if (mode.stampHandOver) {
        const std::vector<Microseconds> stamps = ReadStamps(stampsPath);
        // One stamp is due per byte, since the library stamps each byte of a write separately. Any
        // other count would shift the index of the pause.
        if (stamps.size() != expected.size())
            throw std::runtime_error("the hand-over stamps of " + std::string(who) + " are missing");
        result.handOverGap = static_cast<double>(stamps[last + 1] - stamps[last]);
    }
    return result;
}

// The peak memory of the least a run that draws needs, started as the
// program is, on the same terminal and with the same environment.
long TerminalLibraryFloorKibibytes(LineRecorder& line, const ProgramFigureOptions& options,
                                   const std::string& directory)
{
    Launch launch;
    launch.arguments = {options.terminalLibraryFloor};
    launch.environment = Environment(line.DeviceName());
    launch.directory = directory;
    launch.measurePeakMemory = true;
    PtyProgram run(launch);
    const Ending ending = run.WaitForEnd(RunTimeout);
    // A negative peak is refused along with a bad exit code, so it cannot slip into the series as
    // a very small program.
    if (ending.exitCode != 0 || ending.peakResidentKibibytes < 0)
        throw std::runtime_error("the terminal library floor program ended with " + std::to_string(ending.exitCode) +
                                 "\n" + run.StandardError());
    return ending.peakResidentKibibytes;
}

// Two bytes written on the program's side of the line, the second after an
// absolute sleep of 500 ms: how late this host wakes a sleeper like the
// program, and how far the receiver's stamps stray from the writes.
struct ReferenceGap {
    double wakeLateness = 0;  // us past the 500 ms
    double readError = 0;     // read gap minus written gap, us
};

// Clears the line and does by hand what the program does around its pause. If the second write
// came 500,080 us after the first and the bytes were read 500,095 us apart, the lateness is 80 us
// and the read error 15 us.
ReferenceGap MeasureReferenceGap(LineRecorder& line)
{
    line.Clear();
    const Microseconds firstWritten = HostNow();
    line.WriteAsTheProgram('A');
    const Microseconds due = firstWritten + static_cast<Microseconds>(Pause);
    // Splits microseconds into seconds and nanoseconds: 12,345,678 us becomes 12 s and 345,678,000
    // ns.
    const timespec wake{static_cast<time_t>(due / 1'000'000), static_cast<long>(due % 1'000'000 * 1000)};
    // The wake-up time is absolute, so going back to sleep after a signal does not lengthen the
    // pause.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
    // Taken before the write, as the first stamp was, so the cost of writing falls outside both in
    // the same way.
    const Microseconds secondWritten = HostNow();
    line.WriteAsTheProgram('B');
    std::vector<StampedByte> bytes = line.Bytes();
    const Microseconds deadline = HostNow() + LineSettleTimeout;
    while (bytes.size() < 2 && HostNow() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bytes = line.Bytes();
    }
    if (bytes.size() != 2)
        throw std::runtime_error("the reference bytes did not come through the line");
    return ReferenceGap{static_cast<double>(secondWritten - firstWritten) - Pause,
                        static_cast<double>((bytes[1].at - bytes[0].at) - (secondWritten - firstWritten))};
}

// What one timer wake-up costs this host: the least that a line costs
// which brings a byte every character time. CPU time per wake-up, in us.
double HostWakeUpCost()
{
    constexpr int WakeUps = 240;  // half a second at one byte every 2083 us
    // 1e9 / 480 is 2,083,333 ns, the character time at 4800 baud.
    const timespec characterTime{0, static_cast<long>(1e9 / FloodBytesPerSecond)};
    rusage before{};
    // Counts this thread alone; the recorders' threads, one of them flooding its line, go on
    // working meanwhile and would otherwise be included.
    getrusage(RUSAGE_THREAD, &before);
    for (int wake = 0; wake < WakeUps; ++wake)
        ppoll(nullptr, 0, &characterTime, nullptr);
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    const auto micro = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    // User and system time together, as a difference, since the counters run from the start of the
    // thread.
    const double used = micro(after.ru_utime) + micro(after.ru_stime) - micro(before.ru_utime) - micro(before.ru_stime);
    return used / WakeUps;
}

// Every core kept busy by spinning processes of ordinary priority while it lives.
class CpuLoad {
public:
    // A fork that fails is passed over, which leaves fewer spinners rather than ending the
    // benchmark.
    explicit CpuLoad(int processes)
    {
        for (int index = 0; index < processes; ++index) {
            const pid_t pid = fork();
            if (pid == 0) {
                // Never outlives the benchmark, nor a minute.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                // A second limit besides the parent's death. The loaded runs take a little over
                // half a second each, so ten of them fit well within it.
                alarm(60);
                // The child never leaves this loop, so it cannot return into the benchmark's code.
                // The atomic counter matters: the compiler may assume that a loop without side
                // effects ends, and could then drop it.
                for (std::atomic<unsigned long> spin = 0;; spin.fetch_add(1, std::memory_order_relaxed)) {
                }
            }
            if (pid > 0)
                spinners_.push_back(pid);
        }
    }
    ~CpuLoad()
    {
        // All are killed before the first is waited for, so the load stops at once; the second
        // loop reaps them and leaves no zombies.
        for (const pid_t pid : spinners_)
            kill(pid, SIGKILL);
        for (const pid_t pid : spinners_)
            waitpid(pid, nullptr, 0);
    }
    // A copy would hold the same process ids and kill them again after they were reaped, when the
    // system may have given them to other processes.
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::vector<pid_t> spinners_;
};

struct ModelSeries {
    // One value per round, except that handOverGap and readGap come from the separate stamped
    // runs. Those two can be compared run by run; shellReadGap belongs to the rounds.
    Series programWall, shellWall, programCpu, shellCpu, programFirstByte, shellFirstByte;
    Series handOverGap, readGap, shellReadGap;
    Series networkWall, networkReadGap, networkFirstByte;  // over rfc2217 to a ser2net on this host
};

std::string MinMedianMax(const Series& series)
{
    return Fixed(series.Min() / 1000, 2) + " / " + Fixed(series.Median() / 1000, 2) + " / " +
           Fixed(series.Max() / 1000, 2) + " ms";
}

}  // namespace

// Works in stages: rounds of paired runs, stamped runs, runs under load, then the table rows, and
// the memory runs last. The stages reuse the same directory and line, so each has to set
// CONFIG.DAT for the model it needs.
void AddLineFigures(FigureTable& table, const ProgramFigureOptions& options)
{
    const platform::testing::ScratchDirectory directory;
    directory.WriteFile("@MONITOR.DAT", "C");
    const std::string path = directory.Path().string();
    LineRecorder line;
    LineRecorder floodedLine(FloodBytesPerSecond);
    // A line of the same kind served by ser2net on 127.0.0.1, for the runs
    // over rfc2217. Not the direct runs' own: as each connection ends,
    // ser2net flushes its device (TCIOFLUSH), which on a pseudo-terminal
    // drops what the other side has written and the receiver not yet read,
    // some milliseconds later, in the next run's bytes.
    LineRecorder servedLine;
    // Declared after servedLine and so destroyed before it: ser2net is gone by the time its device
    // closes.
    std::optional<e2e::Ser2net> server;
    if (e2e::Ser2netInstalled()) {
        server.emplace(servedLine.DeviceName(), e2e::Ser2net::Accepter::Rfc2217);
        if (!server->Running())
            throw std::runtime_error("ser2net did not start: " + server->Problem());
    } else {
        std::fprintf(stderr, "%s is not installed: no figures over rfc2217\n", e2e::Ser2netProgram);
    }

    std::array<ModelSeries, Models.size()> series;
    Series floodShare;
    Series wakeLateness;
    Series readError;
    for (int round = 0; round < options.rounds; ++round) {
        // Measured again in each round, so the host's lateness is sampled over the same stretch of
        // time as the runs it helps to judge.
        const ReferenceGap reference = MeasureReferenceGap(line);
        wakeLateness.Add(reference.wakeLateness);
        readError.Add(reference.readError);
        for (std::size_t index = 0; index < Models.size(); ++index) {
            const Model& model = Models[index];
            directory.WriteFile("CONFIG.DAT", ConfigRecord(model.number));
            // Alternate who goes first, so neither always meets a machine
            // just woken by the other.
            const bool programFirst = round % 2 == 0;
            LineRun program;
            LineRun shell;
            if (programFirst)
                program = RunOnce(Peer::Program, model, line, options, path);
            shell = RunOnce(Peer::Shell, model, line, options, path);
            if (!programFirst)
                program = RunOnce(Peer::Program, model, line, options, path);
            ModelSeries& s = series[index];
            s.programWall.Add(static_cast<double>(program.ending.WallTime()));
            s.shellWall.Add(static_cast<double>(shell.ending.WallTime()));
            s.shellReadGap.Add(shell.gap);
            s.programCpu.Add(static_cast<double>(program.ending.cpu));
            s.shellCpu.Add(static_cast<double>(shell.ending.cpu));
            s.programFirstByte.Add(program.firstByte);
            s.shellFirstByte.Add(shell.firstByte);
            if (server) {
                // Kept in a variable because the run mode stores just a pointer to its characters.
                const std::string url = server->Url();
                // The program is given the URL as COM1, while the bytes are read from servedLine,
                // at the far end of ser2net.
                const LineRun network =
                    RunOnce(Peer::Program, model, servedLine, options, path, {.com1 = url.c_str()});
                s.networkWall.Add(static_cast<double>(network.ending.WallTime()));
                s.networkReadGap.Add(network.gap);
                s.networkFirstByte.Add(network.firstByte);
            }
            if (model.number == 535) {
                // The same run once more with the receiver talking all the time.
                const std::uint64_t floodedBefore = floodedLine.FloodedBytes();
                const LineRun flooded =
                    RunOnce(Peer::Program, model, floodedLine, options, path, {.phase = "the receiver flooding"});
                const double floodedDuring = static_cast<double>(floodedLine.FloodedBytes() - floodedBefore);
                // Guards the meaning of the figure: without a real flood the extra CPU would look
                // small. For a run of 520,000 us at least 0.9 x 480 x 0.52 = 224.6 bytes must have
                // gone out.
                if (floodedDuring < MinimumFloodShare * FloodBytesPerSecond *
                                        static_cast<double>(flooded.ending.WallTime()) / 1e6)
                    throw std::runtime_error("the receiver did not keep up its flood");
                // Extra CPU against this round's quiet run, as a share of the flooded run's wall
                // time: 4,600 us against 3,000 us over 520,000 us is 0.0031, or 0.31 % of a core.
                // Noise can make a single value negative; the median is what counts.
                floodShare.Add(static_cast<double>(flooded.ending.cpu - program.ending.cpu) /
                               static_cast<double>(flooded.ending.WallTime()));
            }
        }
    }

    // The gap where the program writes, in runs of their own with the bytes
    // stamped as the program hands them over; the models take turns.
    for (int run = 0; run < GapRuns; ++run) {
        // Even runs take model 535 and odd ones 525, so slow drift of the host touches both alike.
        const std::size_t index = static_cast<std::size_t>(run) % Models.size();
        directory.WriteFile("CONFIG.DAT", ConfigRecord(Models[index].number));
        const LineRun stamped = RunOnce(Peer::Program, Models[index], line, options, path, {.stampHandOver = true});
        series[index].handOverGap.Add(stamped.handOverGap);
        series[index].readGap.Add(stamped.gap);
    }
    // The gap at the receiver with every core busy twice over.
    Series loadedGap;
    {
        // Needed because the last stamped run left the file set for the other model.
        directory.WriteFile("CONFIG.DAT", ConfigRecord(Models.front().number));
        // Lives to the end of this block, so the spinners are gone before the wake-up cost and the
        // memory are measured. On 8 cores it starts 16 processes.
        const CpuLoad load(2 * static_cast<int>(std::thread::hardware_concurrency()));
        for (int run = 0; run < LoadedRuns; ++run)
            loadedGap.Add(RunOnce(Peer::Program, Models.front(), line, options, path, {.phase = "every core busy"}).gap);
    }

    const std::string runs = std::to_string(options.rounds) + " runs";
    // The stamped runs of each model, not their total: 100 shared by 2 models reads "50 runs".
    const std::string gapRuns = std::to_string(GapRuns / static_cast<int>(Models.size())) + " runs";
    for (std::size_t index = 0; index < Models.size(); ++index) {
        const Model& model = Models[index];
        const ModelSeries& s = series[index];
        const std::string name = "model " + std::to_string(model.number);
        const double limit = model.PhysicalLimit();
        const double wallRatio = s.programWall.Median() / limit;
        table.Add({"Wall time, configured run, " + name + ", median of " + runs, Spread(s.programWall),
                   "physical limit " + Milliseconds(limit), Fixed(wallRatio, 3),
                   "<= " + Fixed(WallGoalRatio, 3) + " x limit", wallRatio <= WallGoalRatio});
        // The empty last field marks a row that is shown for comparison and has no goal.
        table.Add({"Wall time, shell peer, " + name, Spread(s.shellWall), "rttyoff " + Milliseconds(s.programWall.Median()),
                   Fixed(s.programWall.Median() / s.shellWall.Median(), 3) + " (rttyoff / shell)", "-", std::nullopt});
        // The lower bound counts as much as the upper one: a run that paused for less than 500 ms
        // fails too, and one such run is enough.
        table.Add({"Gap X0 to H0 where rttyoff writes them, " + name + ", min / median / max of " + gapRuns,
                   MinMedianMax(s.handOverGap), "pause 500 ms", Fixed(s.handOverGap.Max() / Pause, 4) + " (max / pause)",
                   "every run 500.0 to 500.5 ms", s.handOverGap.AllWithin(Pause, MaximumGap)});
        table.Add({"Gap X0 to H0 as the receiver reads them (same runs), " + name, MinMedianMax(s.readGap),
                   "shell peer, read the same way: median " + Milliseconds(s.shellReadGap.Median(), 2),
                   Fixed(s.readGap.Median() / s.shellReadGap.Median(), 4) + " (rttyoff / shell)", "-", std::nullopt});
        // Empty when ser2net is not installed. The rows are then left out, as a median of nothing
        // cannot be taken.
        if (!s.networkReadGap.values.empty()) {
            table.Add({"Gap X0 to H0 as the receiver reads them over rfc2217 to localhost (ser2net), " + name,
                       MinMedianMax(s.networkReadGap),
                       "direct pty, read the same way: median " + Milliseconds(s.readGap.Median(), 2),
                       Fixed(s.networkReadGap.Median() / s.readGap.Median(), 4) + " (rfc2217 / direct)", "-",
                       std::nullopt});
            table.Add({"Wall time, configured run over rfc2217 to localhost (ser2net), " + name,
                       Spread(s.networkWall), "direct pty " + Milliseconds(s.programWall.Median()),
                       Fixed(s.networkWall.Median() / s.programWall.Median(), 3) + " (rfc2217 / direct)", "-",
                       std::nullopt});
            table.Add({"Start to first byte over rfc2217 to localhost (ser2net), " + name,
                       Spread(s.networkFirstByte, 2), "direct pty " + Milliseconds(s.programFirstByte.Median(), 2),
                       Fixed(s.networkFirstByte.Median() / s.programFirstByte.Median(), 2) + " (rfc2217 / direct)",
                       "<= 20 ms (median)", s.networkFirstByte.Median() <= NetworkFirstByteGoal});
        }
        table.Add({"CPU user+system, configured run, " + name, Spread(s.programCpu, 2),
                   "shell peer " + Milliseconds(s.shellCpu.Median(), 2),
                   Fixed(s.programCpu.Median() / s.shellCpu.Median(), 2) + " (rttyoff / shell)",
                   "<= " + Fixed(CpuGoalRatio, 1) + " x shell (medians)",
                   s.programCpu.Median() <= CpuGoalRatio * s.shellCpu.Median()});
        table.Add({"Start to first byte on the line, " + name, Spread(s.programFirstByte, 2),
                   "shell peer " + Milliseconds(s.shellFirstByte.Median(), 2),
                   Fixed(s.programFirstByte.Median() / s.shellFirstByte.Median(), 2) + " (rttyoff / shell)",
                   "<= " + Fixed(FirstByteGoalRatio, 1) + " x shell (medians)",
                   s.programFirstByte.Median() <= FirstByteGoalRatio * s.shellFirstByte.Median()});
    }
    // The lower bound is 0, so under load only lateness is judged; receiver jitter that makes a
    // gap read slightly short does not fail it.
    table.Add({"Gap X0 to H0 as the receiver reads them, two spinning processes per core, model 535, min / median / max of " +
                   std::to_string(LoadedRuns) + " runs",
               MinMedianMax(loadedGap), "pause 500 ms", Fixed(loadedGap.Max() / Pause, 4) + " (max / pause)",
               "every run <= 501.0 ms", loadedGap.AllWithin(0, MaximumGapUnderLoad)});
    table.Add({"Host: lateness of a 500 ms absolute sleep of the benchmark, min / median / max",
               MinMedianMax(wakeLateness), "-", "-", "-", std::nullopt});
    table.Add({"Host: pty hand-over jitter, read gap minus written gap of two bytes 500 ms apart",
               MinMedianMax(readError), "-", "-", "-", std::nullopt});
    const double share = floodShare.Median();
    // Turns the cost per wake-up into a share of a core: 5 us x 480 per second is 2,400 us per
    // second, or 0.24 %.
    const double wakeUpShare = HostWakeUpCost() * FloodBytesPerSecond / 1e6;
    table.Add({"Receiver flooding at 4800 baud (480 bytes/s), model 535, extra CPU / wall time",
               Fixed(share * 100, 2) + " % of a core",
               "480 bare timer wake-ups/s on this host: " + Fixed(wakeUpShare * 100, 2) + " %",
               Fixed(share / wakeUpShare, 2) + " (run / wake-ups)", "< 1 % of a core", share < FloodCoreShareGoal});

    Series programMemory;
    Series shellMemory;
    Series floorMemory;
    const Model& model = Models.front();
    directory.WriteFile("CONFIG.DAT", ConfigRecord(model.number));
    // The three programs take turns on the same line and terminal settings. The maximum of each is
    // used, so a single large run decides the figure.
    for (int run = 0; run < options.memoryRuns; ++run) {
        programMemory.Add(static_cast<double>(
            RunOnce(Peer::Program, model, line, options, path, {.measurePeakMemory = true}).ending.peakResidentKibibytes));
        shellMemory.Add(static_cast<double>(
            RunOnce(Peer::Shell, model, line, options, path, {.measurePeakMemory = true}).ending.peakResidentKibibytes));
        floorMemory.Add(static_cast<double>(TerminalLibraryFloorKibibytes(line, options, path)));
    }
    const double peak = programMemory.Max();
    table.Add({"Peak resident memory (VmHWM at exit), model 535, max of " + std::to_string(options.memoryRuns),
               Fixed(peak / 1024, 2) + " MiB", "shell peer's sh " + Fixed(shellMemory.Max() / 1024, 2) + " MiB",
               Fixed(peak / shellMemory.Max(), 2) + " (rttyoff / sh)", "<= " + Fixed(PeakMemoryGoalRatio, 1) + " x sh",
               peak <= PeakMemoryGoalRatio * shellMemory.Max()});
    table.Add({"Peak resident memory of a program that only loads libtinfo (shared, beside the shared libc) and "
               "reads the terminal's description, max of " + std::to_string(options.memoryRuns),
               Fixed(floorMemory.Max() / 1024, 2) + " MiB", "shell peer's sh " + Fixed(shellMemory.Max() / 1024, 2) + " MiB",
               Fixed(floorMemory.Max() / shellMemory.Max(), 2) + " (floor / sh)", "-", std::nullopt});
}

namespace {

// Both instruction goals are held against the same shell count, which is taken with the terminal
// as standard output.
constexpr double TerminalInstructionGoalRatio = 0.8;
constexpr double PlainInstructionGoalRatio = 0.4;
constexpr double SystemCallGoalRatio = 0.5;

// User-space instructions of every process of a run, as callgrind counts them.
double CountInstructions(Peer peer, const Model& model, LineRecorder& line, const ProgramFigureOptions& options,
                         const std::string& directory, bool plain)
{
    // Valgrind replaces %p with the process id, giving each traced process a file of its own. The
    // start of the name has to agree with the filter below.
    const std::string prefix = directory + "/callgrind.";
    // The timings are thrown away, but the checks in RunOnce still apply, so instructions are
    // counted only for a run that sent the right bytes.
    RunOnce(peer, model, line, options, directory,
            {.under = {"/usr/bin/valgrind", "--tool=callgrind", "--trace-children=yes", "--quiet",
                       "--callgrind-out-file=" + prefix + "%p"},
             .plainOutput = plain});
    double total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().rfind("callgrind.", 0) != 0)
            continue;
        std::ifstream file(entry.path());
        for (std::string text; std::getline(file, text);) {
            // A file can hold both lines for the same count; leaving at the first one keeps a
            // process from being added twice. From "summary: 1234567" the text after the colon is
            // read as 1234567.
            if (text.rfind("totals:", 0) == 0 || text.rfind("summary:", 0) == 0) {
                total += std::stod(text.substr(text.find(':') + 1));
                break;
            }
        }
        // Leaves the directory ready for the next count, which would otherwise add these files to
        // its own total.
        std::filesystem::remove(entry.path());
    }
    return total;
}

// System calls of every process of a run, as `strace -f -c` counts them.
double CountSystemCalls(Peer peer, const Model& model, LineRecorder& line, const ProgramFigureOptions& options,
                        const std::string& directory, bool plain)
{
    const std::string path = directory + "/strace.out";
    RunOnce(peer, model, line, options, directory,
            {.under = {"/usr/bin/strace", "-f", "-c", "-o", path}, .plainOutput = plain});
    std::ifstream file(path);
    // Stays negative if no matching line is found, which tells a missing table from a real count.
    double calls = -1;
    for (std::string text; std::getline(file, text);) {
        std::istringstream fields(text);
        std::string percent, seconds, perCall, count;
        // The fourth column holds the calls. A single system call can also reach 100.00 percent,
        // but the total is the last row of the table, so its value replaces the earlier one.
        if (fields >> percent >> seconds >> perCall >> count && percent == "100.00")
            calls = std::stod(count);
    }
    std::filesystem::remove(path);
    if (calls < 0)
        throw std::runtime_error("strace counted no system calls");
    return calls;
}

}  // namespace

// Each count comes from one run, without a median. The shell peer is counted once per model, and
// both the terminal and the plain rows are compared with that count.
void AddCountedFigures(FigureTable& table, const ProgramFigureOptions& options)
{
    const platform::testing::ScratchDirectory directory;
    directory.WriteFile("@MONITOR.DAT", "C");
    const std::string path = directory.Path().string();
    LineRecorder line;
    const auto millions = [](double count) { return Fixed(count / 1e6, 3) + " M"; };
    for (const Model& model : Models) {
        directory.WriteFile("CONFIG.DAT", ConfigRecord(model.number));
        const std::string name = "model " + std::to_string(model.number);
        const double peerInstructions = CountInstructions(Peer::Shell, model, line, options, path, false);
        const double peerCalls = CountSystemCalls(Peer::Shell, model, line, options, path, false);
        for (const bool plain : {false, true}) {
            const std::string output = plain ? "plain output" : "in a terminal";
            const double goal = plain ? PlainInstructionGoalRatio : TerminalInstructionGoalRatio;
            const double instructions = CountInstructions(Peer::Program, model, line, options, path, plain);
            table.Add({"User-space instructions, all processes (callgrind), " + name + ", " + output,
                       millions(instructions), "shell peer " + millions(peerInstructions),
                       Fixed(instructions / peerInstructions, 3) + " (rttyoff / shell)",
                       "<= " + Fixed(goal, 1) + " x shell", instructions <= goal * peerInstructions});
            const double calls = CountSystemCalls(Peer::Program, model, line, options, path, plain);
            table.Add({"System calls, all processes (strace -f -c), " + name + ", " + output, Fixed(calls, 0),
                       "shell peer " + Fixed(peerCalls, 0), Fixed(calls / peerCalls, 3) + " (rttyoff / shell)",
                       "<= " + Fixed(SystemCallGoalRatio, 1) + " x shell", calls <= SystemCallGoalRatio * peerCalls});
        }
    }
}

// Plays a short session at the port prompt: three digits, a rejected key, a fourth digit, then
// ESC. No CONFIG.DAT is written, so the program has no stored settings and asks for the port. Each
// figure is the growth of the output between two settled screens.
void AddTerminalFigures(FigureTable& table, const ProgramFigureOptions& options)
{
    const platform::testing::ScratchDirectory directory;
    directory.WriteFile("@MONITOR.DAT", "C");
    LineRecorder line;
    Launch launch;
    launch.arguments = {options.program};
    launch.environment = Environment(line.DeviceName());
    launch.directory = directory.Path().string();
    PtyProgram run(launch);

    const auto fieldHolds = [&](const std::string& typed) {
        // Typed "12" gives "[12   ]". The typed text must not be longer than the field, as the
        // subtraction is unsigned.
        const std::string field = "[" + typed + std::string(PortFieldWidth - typed.size(), ' ') + "]";
        // The expected row is copied into the returned function, which outlives this call; the
        // program is held by reference.
        return [&run, expected = PortPrompt + field] { return run.RowText(PortPromptRow) == expected; };
    };
    const auto await = [&](const std::function<bool()>& condition, const char* what) {
        if (!run.TakeOutputUntil(condition, ScreenTimeout))
            throw std::runtime_error(std::string("the terminal never showed ") + what);
        // The condition can hold before the drawing is finished. Waiting for silence puts the
        // remaining bytes into this step's count instead of the next one's.
        run.TakeOutputUntilQuiet(QuietAfterDrawing, ScreenTimeout);
    };

    await(fieldHolds(""), "the port prompt");
    const std::size_t startUp = run.OutputSize();

    std::string typed;
    Series keyBytes;
    for (const char key : std::string("123")) {
        const std::size_t before = run.OutputSize();
        typed.push_back(key);
        run.Type(std::string(1, key));
        await(fieldHolds(typed), "a typed digit");
        keyBytes.Add(static_cast<double>(run.OutputSize() - before));
    }

    // The rejected key is not added to the typed text, because the field is expected to keep its
    // three digits.
    std::size_t before = run.OutputSize();
    run.Type("x");
    await([&] { return run.RowText(StatusRow).find(KeyNotANumber) != std::string::npos; }, "the message");
    const std::size_t shown = run.OutputSize() - before;

    before = run.OutputSize();
    typed.push_back('4');
    run.Type("4");
    // Built after the 4 was appended, so it waits for "[1234 ]".
    const auto typedFourth = fieldHolds(typed);
    // Both conditions are needed: the digit and the removal of the message may arrive in separate
    // pieces of output.
    await([&] { return typedFourth() && run.RowText(StatusRow).find(KeyNotANumber) == std::string::npos; },
          "the message removed");
    const std::size_t removed = run.OutputSize() - before;

    run.Type(Escape);
    if (run.WaitForEnd(RunTimeout).exitCode != 0)
        throw std::runtime_error("ESC at the port prompt did not end the program with 0");

    const auto bytes = [](double count) { return Fixed(count, 0) + " bytes"; };
    // The largest of the three, so the goal holds for each digit and not just on average.
    const double perKey = keyBytes.Max();
    table.Add({"Terminal bytes, start-up to the port prompt (first run, colour)", bytes(static_cast<double>(startUp)),
               "-", "-", "-", std::nullopt});
    table.Add({"Terminal bytes per digit typed into the field, max of 3", bytes(perKey),
               "start-up screen " + bytes(static_cast<double>(startUp)),
               Fixed(perKey / static_cast<double>(startUp), 4), "<= 30 bytes", perKey <= TypedKeyGoalBytes});
    table.Add({"Terminal bytes, rejected key: message shown (with bell)", bytes(static_cast<double>(shown)),
               "typed digit " + bytes(perKey), Fixed(static_cast<double>(shown) / perKey, 2), "-", std::nullopt});
    table.Add({"Terminal bytes, next digit: message removed, digit shown", bytes(static_cast<double>(removed)),
               "typed digit " + bytes(perKey), Fixed(static_cast<double>(removed) / perKey, 2), "-", std::nullopt});
}

}  // namespace bench

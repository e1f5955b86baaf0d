// The figures of a paced line, printed as one Markdown table: rttyoff in the
// guest on its 16550A (ttyS0) and on its FTDI adapter (ttyUSB0), each
// model several times in one boot, and on a pseudo-terminal of this
// machine directly, in the same run. For each: the wall time against what
// the wire allows, the first byte to the last against the same (the line's
// own part of the run), the gap before H0 as this side's pseudo-terminal
// reads it, and the spacing of the bytes sent back to back. Run by
// tools/vm/figures.
//
//   rttyoff-vm-line-figures [ROUNDS]

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/guest_run.h"
#include "testing/model_lines.h"
#include "testing/scratch_directory.h"
#include "tools/term_harness/pseudo_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using vm::ModelLine;

struct Series {
    std::vector<double> values;

    double Median() const { return vm::Median(values); }
    double Min() const { return *std::min_element(values.begin(), values.end()); }
    double Max() const { return *std::max_element(values.begin(), values.end()); }
};

struct Figures {
    Series wall;     // ms, fork to exit
    Series pause;    // ms, the gap before H0 as the far end reads it
    Series spacing;  // ms, the median gap between bytes sent back to back, per run
    Series span;     // ms, from the first byte to the last, as the far end reads them
};

// One run's stamped bytes, checked to be the model's.
void TakeRun(std::span<const vm::StampedByte> run, const ModelLine& line, Figures& figures)
{
    for (std::size_t index = 0; index < run.size(); ++index) {
        if (run[index].value != static_cast<std::uint8_t>(line.bytes[index]))
            throw std::runtime_error("a run did not carry model " + std::to_string(line.model) + "'s bytes:\n" +
                                     vm::Describe({run.begin(), run.end()}));
    }
    figures.pause.values.push_back(vm::PauseMilliseconds(run, line));
    figures.spacing.values.push_back(vm::Median(vm::CharacterGaps(run, line)));
    figures.span.values.push_back(vm::Milliseconds(run.back().at - run.front().at));
}

// `rounds` runs in one boot of the guest, on "uart" or "usb".
Figures InTheGuest(const std::string& lineName, const ModelLine& line, int rounds)
{
    vm::GuestRun guest({.name = "run",
                        .parameters = {{"line", lineName}, {"port", "1"}, {"model", std::to_string(line.model)},
                                       {"runs", std::to_string(rounds)}},
                        .usbAdapter = lineName == "usb"});
    const vm::GuestReport report = guest.Finish();
    const auto bytes = (lineName == "usb" ? guest.UsbAdapter() : guest.ComOne()).Bytes();
    if (bytes.size() != line.bytes.size() * static_cast<std::size_t>(rounds))
        throw std::runtime_error(std::to_string(bytes.size()) + " bytes came for " + std::to_string(rounds) + " runs\n" +
                                 vm::Describe(bytes) + report.Describe());
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        const std::span<const vm::StampedByte> run(bytes.data() + round * line.bytes.size(), line.bytes.size());
        TakeRun(run, line, figures);
        const auto timing = vm::ParseTimedRun(report.Section("run" + std::to_string(round + 1) + ".timing"));
        if (!timing || timing->exitCode != 0)
            throw std::runtime_error("run " + std::to_string(round + 1) + " in the guest did not end with 0\n" +
                                     report.Describe());
        figures.wall.values.push_back(static_cast<double>(timing->wall.count()) / 1000.0);
    }
    return figures;
}

// The guest's own sleeps of 500 ms on its monotonic clock, one byte after
// each, as this side reads them: how faithfully the guest, QEMU and the
// pseudo-terminal carry a time, without the program.
Series GuestTicks(int rounds)
{
    vm::GuestRun guest({.name = "ticks", .parameters = {{"runs", std::to_string(rounds + 1)}}});
    const vm::GuestReport report = guest.Finish();
    const auto bytes = guest.ComOne().Bytes();
    if (bytes.size() != static_cast<std::size_t>(rounds + 1))
        throw std::runtime_error("the guest's ticks did not all come\n" + vm::Describe(bytes) + report.Describe());
    Series gaps;
    for (std::size_t index = 1; index < bytes.size(); ++index)
        gaps.values.push_back(vm::Milliseconds(bytes[index].at - bytes[index - 1].at));
    return gaps;
}

// A pseudo-terminal for COM1 whose master side is read with stamps. Its
// slave is held open here all along, so the master never reports a hang-up
// and the reader waits for the first byte as for every other.
class DirectLine {
public:
    DirectLine()
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal for COM1");
        device_ = ptsname(master);
        slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0)
            throw std::runtime_error("cannot open " + device_);
        line_ = std::make_unique<vm::StampedLine>(master, device_);
    }
    ~DirectLine()
    {
        line_.reset();
        close(slave_);
    }
    DirectLine(const DirectLine&) = delete;
    DirectLine& operator=(const DirectLine&) = delete;

    const std::string& DeviceName() const { return device_; }
    vm::StampedLine& Line() { return *line_; }

private:
    std::string device_;
    int slave_ = -1;
    std::unique_ptr<vm::StampedLine> line_;
};

// `rounds` runs on this machine, COM1 a pseudo-terminal read as the guest's
// lines are, the program in an 80 x 25 pseudo-terminal of its own.
Figures OnADirectPty(const ModelLine& line, int rounds)
{
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        platform::testing::ScratchDirectory directory;
        directory.WriteFile("CONFIG.DAT", line.StationFile(1));
        directory.WriteFile("@MONITOR.DAT", "C");
        DirectLine comOne;
        const term_harness::PseudoTerminal terminal = term_harness::OpenPseudoTerminal(80, 25);
        const term_harness::ExecPlan plan = term_harness::MakeExecPlan(
            RTTYOFF_BINARY, {},
            {"TERM=xterm-256color", "LANG=C.UTF-8", "RTTYOFF_COM1=" + comOne.DeviceName(),
             "RTTYOFF_COM2=/dev/rttyoff-figures-no-com2"});
        const Clock::time_point start = Clock::now();
        const term_harness::StartedProgram program =
            term_harness::StartOnTerminal(terminal, plan, directory.Path().string());
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, program.pid, 0));
        Clock::time_point end{};
        for (;;) {
            std::array<pollfd, 2> ready{pollfd{ended, POLLIN, 0}, pollfd{terminal.master, POLLIN, 0}};
            poll(ready.data(), ready.size(), 1000);
            if (ready[0].revents != 0) {
                end = Clock::now();
                break;
            }
            std::array<char, 4096> screen{};
            if ((ready[1].revents & POLLIN) != 0 && read(terminal.master, screen.data(), screen.size()) < 0)
                break;
        }
        int status = 0;
        waitpid(program.pid, &status, 0);
        close(ended);
        close(program.errorPipe);
        close(terminal.master);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("a run on the direct pty did not end with 0");
        // The program drained its line before it ended; the reader may still be taking the last byte in.
        comOne.Line().WaitFor([&](const auto& bytes) { return bytes.size() >= line.bytes.size(); },
                              std::chrono::seconds(5));
        const auto run = comOne.Line().Bytes();
        if (run.size() != line.bytes.size())
            throw std::runtime_error("a run on the direct pty carried " + std::to_string(run.size()) + " bytes");
        TakeRun(run, line, figures);
        figures.wall.values.push_back(vm::Milliseconds(end - start));
    }
    return figures;
}

std::string Range(const Series& series)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.1f ms (min %.1f, max %.1f)", series.Median(), series.Min(), series.Max());
    return text;
}

std::string Spread(const Series& series)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f ms", series.Min(), series.Median(), series.Max());
    return text;
}

void Row(const std::string& figure, const std::string& measured, const std::string& comparedWith, double ratio)
{
    std::printf("| %s | %s | %s | %.3f |\n", figure.c_str(), measured.c_str(), comparedWith.c_str(), ratio);
}

double LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: rttyoff-vm-line-figures [ROUNDS]\n");
        return 2;
    }
    try {
        const std::time_t now = std::time(nullptr);
        char started[64];
        std::strftime(started, sizeof started, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
        const double loadBefore = LoadAverage();
        struct Measured {
            const ModelLine* line;
            Figures uart, usb, direct;
        };
        std::vector<Measured> measured;
        for (const ModelLine* line : {&vm::Model535, &vm::Model525}) {
            measured.push_back({line, InTheGuest("uart", *line, rounds), InTheGuest("usb", *line, rounds),
                                OnADirectPty(*line, rounds)});
        }
        const Series ticks = GuestTicks(rounds);
        std::printf("Measured %s, %d runs of each, load average %.2f at the start and %.2f at the end.\n\n", started,
                    rounds, loadBefore, LoadAverage());
        std::printf("| Figure | Measured | Compared with | Ratio |\n|---|---|---|---|\n");
        Row("The guest's own 500 ms sleeps as the host pty reads them (tick-line, absolute sleeps), min / median / max",
            Spread(ticks), "500 ms", ticks.Median() / 500.0);
        for (const Measured& model : measured) {
            const ModelLine& line = *model.line;
            const int number = line.model;
            char limit[64];
            std::snprintf(limit, sizeof limit, "physical limit %.1f ms", line.PhysicalLimitMilliseconds());
            const auto wall = [&](const char* where, const Series& series) {
                Row("Wall time, model " + std::to_string(number) + ", " + where + ", median", Range(series), limit,
                    series.Median() / line.PhysicalLimitMilliseconds());
            };
            wall("guest's 16550A (ttyS0, 8250 driver)", model.uart.wall);
            wall("guest's FTDI adapter (ttyUSB0, ftdi_sio)", model.usb.wall);
            wall("direct pty on the host", model.direct.wall);
            // The line's own part of the run, without the program's start and end.
            char spanLimit[64];
            std::snprintf(spanLimit, sizeof spanLimit, "the wire's least %.1f ms", line.SpanLimitMilliseconds());
            const auto span = [&](const char* where, const Series& series) {
                Row("First to last byte as the host pty reads them, model " + std::to_string(number) + ", " + where +
                        ", median",
                    Range(series), spanLimit, series.Median() / line.SpanLimitMilliseconds());
            };
            span("guest's 16550A", model.uart.span);
            span("guest's FTDI adapter", model.usb.span);
            span("direct pty", model.direct.span);
            const double directPause = model.direct.pause.Median();
            char direct[64];
            std::snprintf(direct, sizeof direct, "direct pty: median %.2f ms", directPause);
            const auto pause = [&](const char* where, const Series& series) {
                Row("Gap X0 to H0 as the host pty reads them, model " + std::to_string(number) + ", " + where +
                        ", min / median / max",
                    Spread(series), direct, series.Median() / directPause);
            };
            pause("guest's 16550A", model.uart.pause);
            pause("guest's FTDI adapter", model.usb.pause);
            char character[64];
            std::snprintf(character, sizeof character, "one character %.3f ms", line.characterMilliseconds);
            const auto spacing = [&](const char* where, const Series& series) {
                Row("Bytes sent back to back, median gap, model " + std::to_string(number) + ", " + where +
                        ", min / median / max of the runs",
                    Spread(series), character, series.Median() / line.characterMilliseconds);
            };
            spacing("guest's 16550A", model.uart.spacing);
            spacing("guest's FTDI adapter", model.usb.spacing);
            spacing("direct pty", model.direct.spacing);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rttyoff-vm-line-figures: %s\n", error.what());
        return 1;
    }
    return 0;
}

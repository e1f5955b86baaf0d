// rttyoff's benchmarks: the serial path on the emulated PC (Google
// Benchmark), then the real program against a pseudo-terminal receiver and
// a shell peer, and the bytes it writes to its terminal. Ends with one table
// of every figure against its goal.
//
//   rttyoff_bench [--rounds=N] [--markdown] [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/figure_table.h"
#include "bench/line_cost.h"
#include "bench/program_figures.h"

namespace {

// Shows the runs as Google Benchmark does and keeps the median of each
// benchmark's repetitions: on a shared machine one repetition can be slowed.
class KeepingReporter final : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            bench::BenchmarkResult& result = results[run.run_name.function_name];
            result.cpuNanoseconds = run.GetAdjustedCPUTime();
            const auto allocations = run.counters.find("allocations_per_byte");
            if (allocations != run.counters.end())
                result.allocationsPerIteration = allocations->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bench::BenchmarkResults results;
};

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramFigureOptions options;
    options.program = RTTYOFF_BINARY;
    options.stampsLibrary = RTTYOFF_BENCH_STAMPS_LIBRARY;
    options.terminalLibraryFloor = RTTYOFF_BENCH_TERMINAL_FLOOR;
    bool markdown = false;
    std::vector<char*> rest{argv[0]};
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.rfind("--rounds=", 0) == 0)
            options.rounds = std::stoi(argument.substr(9));
        else if (argument == "--markdown")
            markdown = true;
        else
            rest.push_back(argv[index]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    bench::FigureTable table;
    try {
        bench::RegisterLineCostBenchmarks();
        KeepingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        bench::AddLineCostFigures(table, reporter.results);
        std::fprintf(stderr, "Running rttyoff and its shell peer, %d rounds...\n", options.rounds);
        bench::AddCountedFigures(table, options);
        bench::AddLineFigures(table, options);
        bench::AddTerminalFigures(table, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rttyoff_bench: %s\n", error.what());
        return 2;
    }
    std::printf("\nFIGURES\n%s", markdown ? table.Markdown().c_str() : table.Text().c_str());
    return table.AllGoalsMet() ? 0 : 1;
}

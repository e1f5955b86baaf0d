#pragma once

// Google Benchmark cases for the serial path on the emulated PC: the receive
// interrupt per byte and ComSendChar on a ready line, each counting the heap
// allocations it makes.

#include <map>
#include <string>

#include "bench/figure_table.h"

namespace bench {

struct BenchmarkResult {
    double cpuNanoseconds = 0;     // per iteration
    double allocationsPerIteration = 0;
};

using BenchmarkResults = std::map<std::string, BenchmarkResult>;

void RegisterLineCostBenchmarks();
void AddLineCostFigures(FigureTable& table, const BenchmarkResults& results);

}  // namespace bench

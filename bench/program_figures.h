#pragma once

// Figures of the real program: configured runs against a receiver on a
// pseudo-terminal, side by side with a shell peer doing the same job on the
// same line, and the bytes it writes to its terminal in the interview.

#include <string>

#include "bench/figure_table.h"

namespace bench {

struct ProgramFigureOptions {
    std::string program;         // path of the rttyoff binary
    std::string stampsLibrary;   // the hand-over stamping library, preloaded into it
    std::string terminalLibraryFloor;  // a program that only loads libtinfo and reads TERM's description
    int rounds = 20;      // configured runs of each kind, interleaved
    int memoryRuns = 5;   // runs stopped at their exit to read the peak memory
};

void AddLineFigures(FigureTable& table, const ProgramFigureOptions& options);
void AddTerminalFigures(FigureTable& table, const ProgramFigureOptions& options);
// The load-insensitive counts: instructions under callgrind and system calls
// under strace, of the program in a terminal and with plain output, beside
// the shell peer's, for each model.
void AddCountedFigures(FigureTable& table, const ProgramFigureOptions& options);

}  // namespace bench

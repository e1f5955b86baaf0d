#include "platform/run_ends.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/console_core.h"
#include "platform/pc/machine.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/runtime.h"

namespace platform {

void EndRun(int code)
{
    // The serial devices are given back first: a standard output that does
    // not take the final screen (a pipe nobody reads) must not hold the
    // receiver's line locked and at the program's speed.
    CurrentMachine().Shutdown();
    CurrentConsole().Close();
    std::fflush(stdout);
    for (const std::string& problem : CurrentMachine().LineProblems())
        std::fprintf(stderr, "rttyoff: %s\n", problem.c_str());
    for (const std::string& line : TakeDiagnostics())
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // A break that came while the run was ending (the final screen held up
    // by a stalled output, say) ends it as every break does.
    std::exit(BreakRequested() ? BreakExitCode : code);
}

}  // namespace platform

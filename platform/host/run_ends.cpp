#include "platform/host/run_ends.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/console_core.h"
#include "platform/pc/machine.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/runtime.h"

namespace platform {
namespace {

bool verboseEnding = false;

// What the run did, where: the port it used, then the system's own words
// ("COM1 /dev/ttyUSB0 4800 8N1, model 535: H1 X0 H0 sent and taken").
std::string WhatWasDone(int code)
{
    std::string what(NotedOutcome());
    if (code == BreakExitCode)
        what = what.empty() ? "broken off before the end (status 255)" : what + ", then broken off (status 255)";
    else if (what.empty())
        what = "ended with status " + std::to_string(code);
    const std::string port = CurrentMachine().PortUsed();
    return port.empty() ? what : port + ", " + what;
}

}  // namespace

void SayAtTheEnd(bool verbose)
{
    verboseEnding = verbose;
}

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
    // A break that came while the run was ending (the final screen held up
    // by a stalled output, say) ends it as every break does.
    TakeBreaks();
    const int status = BreakRequested() ? BreakExitCode : code;
    if (verboseEnding)
        std::fprintf(stderr, "rttyoff: %s\n", WhatWasDone(status).c_str());
    std::fflush(stderr);
    std::exit(status);
}

}  // namespace platform

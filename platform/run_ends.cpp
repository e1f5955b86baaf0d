#include "platform/run_ends.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/console/console_core.h"
#include "platform/dos/exit_chain.h"
#include "platform/host/usage.h"
#include "platform/pc/machine.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/runtime.h"
#include "platform/set_up_station.h"

namespace platform {
namespace {

void CloseStandardChannels()
{
    // The serial devices are given back first: a standard output that does
    // not take the final screen (a pipe nobody reads) must not hold the
    // receiver's line locked and at the program's speed.
    CurrentMachine().Shutdown();
    CurrentConsole().Close();
    std::fflush(stdout);
}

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

[[noreturn]] void EndProcess(int code)
{
    for (const std::string& problem : CurrentMachine().LineProblems())
        std::fprintf(stderr, "rttyoff: %s\n", problem.c_str());
    for (const std::string& line : TakeDiagnostics())
        std::fprintf(stderr, "%s\n", line.c_str());
    // A break that came while the run was ending (the final screen held up
    // by a stalled output, say) ends it as every break does.
    const int status = BreakRequested() ? BreakExitCode : code;
    if (verboseEnding)
        std::fprintf(stderr, "rttyoff: %s\n", WhatWasDone(status).c_str());
    std::fflush(stderr);
    std::exit(status);
}

// With the text written out; a break while it was, as everywhere, ends with 255.
[[noreturn]] void EndAnswer(std::FILE* stream, int code)
{
    std::fflush(stream);
    Halt(BreakRequested() ? BreakExitCode : code);
}

}  // namespace

void AnswerTheCommandLine(const CommandLine& line, const PortWiring& wiring, const WiredLines& lines)
{
    switch (line.action) {
    case CommandLine::Action::Run:
        return;
    case CommandLine::Action::ShowUsage:
        std::fputs(UsageText(wiring, FlowOf(line), line.flow.has_value()).c_str(), stdout);
        EndAnswer(stdout, 0);
    case CommandLine::Action::ShowStation: {
        const int code = ShowStation(line, wiring, lines);
        EndAnswer(stdout, code);
    }
    case CommandLine::Action::SetUpStation: {
        const int code = SetUpStation(line);
        EndAnswer(stderr, code);
    }
    case CommandLine::Action::ShowVersion:
        std::printf("%s\n", VersionText().c_str());
        EndAnswer(stdout, 0);
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "rttyoff: %s\n%s\n", line.problem.c_str(), TryHelpText);
        EndAnswer(stderr, BadCommandLineExitCode);
    }
}

void EnterStationDirectory(const CommandLine& line)
{
    if (line.action == CommandLine::Action::Refuse || !line.directory)
        return;
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(*line.directory), error);
    if (error) {
        std::fprintf(stderr, "rttyoff: cannot change to directory '%s': %s\n", line.directory->c_str(),
                     error.message().c_str());
        EndAnswer(stderr, BadCommandLineExitCode);
    }
}

void InstallRunEnding(bool verbose)
{
    verboseEnding = verbose;
    SetHaltHooks(HaltHooks{Halt, CloseStandardChannels, EndProcess});
}

}  // namespace platform

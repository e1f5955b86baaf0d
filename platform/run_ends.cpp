#include "platform/run_ends.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console_core.h"
#include "platform/dos/exit_chain.h"
#include "platform/host/usage.h"
#include "platform/pc/machine.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/runtime.h"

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

[[noreturn]] void EndProcess(int code)
{
    for (const std::string& problem : CurrentMachine().LineProblems())
        std::fprintf(stderr, "rttyoff: %s\n", problem.c_str());
    for (const std::string& line : TakeDiagnostics())
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // A break that came while the run was ending (the final screen held up
    // by a stalled output, say) ends it as every break does.
    TakeBreaks();
    std::exit(BreakRequested() ? BreakExitCode : code);
}

// With the text written out; a break while it was, as everywhere, ends with 255.
[[noreturn]] void EndAnswer(std::FILE* stream, int code)
{
    std::fflush(stream);
    TakeBreaks();
    Halt(BreakRequested() ? BreakExitCode : code);
}

// An answer on standard output that did not get there (a closed output, a
// full disk) is no answer: said on standard error, and the end is 1.
[[noreturn]] void EndAnswerOnOutput(const char* what)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "rttyoff: %s could not be written to standard output: %s\n", what,
                     std::strerror(errno));
        EndAnswer(stderr, NotSwitchedExitCode);
    }
    EndAnswer(stdout, 0);
}

}  // namespace

void AnswerTheCommandLine(const CommandLine& line, const PortWiring& wiring)
{
    switch (line.action) {
    case CommandLine::Action::Run:
        return;
    case CommandLine::Action::ShowUsage:
        std::fputs(UsageText(wiring).c_str(), stdout);
        EndAnswerOnOutput("the usage");
    case CommandLine::Action::ShowVersion:
        std::printf("%s\n", VersionText().c_str());
        EndAnswerOnOutput("the version");
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "rttyoff: %s\n%s\n", line.problem.c_str(), TryHelpText);
        EndAnswer(stderr, BadCommandLineExitCode);
    }
}

void InstallRunEnding()
{
    SetHaltHooks(HaltHooks{Halt, CloseStandardChannels, EndProcess});
}

}  // namespace platform

/*
 * Carries out what a parsed command line asks for and ends the process, or returns when it asks
 * for a run. Answers on standard output pass a check that they were really written before the exit
 * code is settled; refusals and the result of a set-up end through standard error. Entering the
 * station's directory is a separate call that passes over a refused line.
 */
#include "platform/host/answer_command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host/set_up_station.h"
#include "platform/host/usage.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"

namespace platform {
namespace {

// With the text written out; a break while it was, as everywhere, ends with 255.
[[noreturn]] void EndAnswer(std::FILE* stream, int code)
{
    std::fflush(stream);
    TakeBreaks();
    Halt(BreakRequested() ? BreakExitCode : code);
}

// An answer on standard output that did not get there (a closed output, a
// full disk) is no answer: said on standard error, and the end is 1.
[[noreturn]] void EndAnswerOnOutput(const char* what, int code)
{
    // Short text may still sit in the stream's buffer, so a full disk can first show at this
    // flush; ferror also catches an error from an earlier write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "rttyoff: %s could not be written to standard output: %s\n", what,
                     std::strerror(errno));
        EndAnswer(stderr, NotSwitchedExitCode);
    }
    EndAnswer(stdout, code);
}

}  // namespace

void AnswerTheCommandLine(const CommandLine& line, const PortWiring& wiring, const WiredLines& lines)
{
    switch (line.action) {
    case CommandLine::Action::Run:
        return;
    case CommandLine::Action::ShowUsage:
        std::fputs(UsageText(wiring, FlowOf(line), line.flow.has_value()).c_str(), stdout);
        EndAnswerOnOutput("the usage", 0);
    case CommandLine::Action::ShowStation: {
        // This code stands only if the output was written; otherwise NotSwitchedExitCode takes its
        // place.
        const int code = ShowStation(line, wiring, lines);
        EndAnswerOnOutput("the station", code);
    }
    case CommandLine::Action::SetUpStation: {
        const int code = SetUpStation(line);
        EndAnswer(stderr, code);
    }
    case CommandLine::Action::ShowVersion:
        std::printf("%s\n", VersionText().c_str());
        EndAnswerOnOutput("the version", 0);
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "rttyoff: %s\n%s\n", line.problem.c_str(), TryHelpText);
        EndAnswer(stderr, BadCommandLineExitCode);
    }
}

void EnterStationDirectory(const CommandLine& line)
{
    // Leaves a refused line alone, so that its own problem is reported rather than a directory
    // error.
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

}  // namespace platform

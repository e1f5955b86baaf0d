/*
 * Keeps one run's shared state in unlocked file-level variables: borrowed machine and console
 * pointers, queued diagnostics and the outcome text. The installed objects must outlive their use.
 */
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

Runtime current;
std::vector<std::string> diagnostics;

template <typename T>
T& Require(T* part, const char* what)
{
    if (part == nullptr) {
        std::fprintf(stderr, "rttyoff: internal error: no %s installed\n", what);
        // Aborting skips the exit chain, whose ending would itself ask for the machine and
        // console.
        std::abort();
    }
    return *part;
}

}  // namespace

void InstallRuntime(const Runtime& runtime)
{
    current = runtime;
}

pc::Machine& CurrentMachine()
{
    return Require(current.machine, "machine");
}

Console& CurrentConsole()
{
    return Require(current.console, "console");
}

void DeferDiagnostic(std::string_view line)
{
    diagnostics.emplace_back(line);
}

std::vector<std::string> TakeDiagnostics()
{
    std::vector<std::string> taken;
    taken.swap(diagnostics);
    return taken;
}

namespace {

std::array<char, 255> outcome{};
std::size_t outcomeLength = 0;

}  // namespace

void NoteOutcome(std::string_view text)
{
    // A 300-character text keeps its first 255; after a shorter one, old characters stay beyond
    // outcomeLength, unseen.
    outcomeLength = std::min(text.size(), outcome.size());
    std::copy_n(text.begin(), outcomeLength, outcome.begin());
}

std::string_view NotedOutcome()
{
    // The view points into the static buffer, so the next NoteOutcome can change its text.
    return std::string_view(outcome.data(), outcomeLength);
}

}  // namespace platform

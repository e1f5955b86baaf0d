#pragma once

// The parts of the emulated PC that the platform's operations act on: the
// production start-up installs real ones, a test rig installs its own.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Console;
namespace pc {
class Machine;
}

struct Runtime {
    pc::Machine* machine = nullptr;
    Console* console = nullptr;
};

void InstallRuntime(const Runtime& runtime);

pc::Machine& CurrentMachine();
Console& CurrentConsole();

// A line for standard error, written once the console has been given back,
// so it never lands inside the drawn screen.
void DeferDiagnostic(std::string_view line);
std::vector<std::string> TakeDiagnostics();

// What the run did, in the system's words, for --verbose; the last noted
// stands, cut to 255 characters. Kept without allocating, as the run itself.
void NoteOutcome(std::string_view outcome);
// Empty when nothing was noted (or an empty outcome was, as a new run does).
std::string_view NotedOutcome();

}  // namespace platform

#pragma once

// The command line of the program. It only says how this run's emulated PC
// is cabled, or asks for the usage or the version; the system itself takes
// no arguments.

#include <array>
#include <optional>
#include <string>

namespace platform {

inline constexpr int CabledPortCount = 2;  // COM1 and COM2

struct CommandLine {
    enum class Action {
        Run,
        ShowUsage,
        ShowVersion,
        Refuse,  // a bad option or a stray argument
    };
    Action action = Action::Run;
    // The devices given with --com1 and --com2, by port.
    std::array<std::optional<std::string>, CabledPortCount> devices;
    // For Refuse: what was wrong, naming it ("unrecognized option '--x'").
    std::string problem;
};

// Reads every option first: a bad line is refused whatever else it asks
// for, and the usage shows the wiring the same line gives.
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace platform

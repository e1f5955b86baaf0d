#pragma once

// The command line of the program. It says how this run's emulated PC is
// cabled (the devices, the flow control), where the station's files are,
// and how much the run says; or asks for the usage, the version, the
// station as it stands, or the station to be set up without the interview.
// The system itself takes no arguments.

#include <array>
#include <optional>
#include <string>

#include "platform/pc/flow_control.h"

namespace platform {

inline constexpr int CabledPortCount = 2;  // COM1 and COM2

// The screen chosen with --colour or --mono.
enum class ScreenChoice { Colour, Monochrome };

// What --setup was given, as written; the start-up judges the values.
struct StationSetup {
    std::optional<std::string> port;
    std::optional<std::string> model;
    std::optional<std::string> gmtHour;
    bool mapUnit = false;
    std::optional<ScreenChoice> screen;
    // An option of --setup given without it ("--port"), to be refused.
    std::optional<std::string> strayOption;
};

struct CommandLine {
    enum class Action {
        Run,
        ShowUsage,
        ShowVersion,
        ShowStation,   // --show
        SetUpStation,  // --setup
        Refuse,        // a bad option or a stray argument
    };
    Action action = Action::Run;
    // The devices given with --com1 and --com2, by port.
    std::array<std::optional<std::string>, CabledPortCount> devices;
    // The station's directory, given with -C or --directory.
    std::optional<std::string> directory;
    // Given with --flow; without it the hardware handshake (hard).
    std::optional<pc::FlowControl> flow;
    bool verbose = false;
    StationSetup setup;
    // For Refuse: what was wrong, naming it ("unrecognized option '--x'").
    std::string problem;
};

// The flow control in force.
inline pc::FlowControl FlowOf(const CommandLine& line)
{
    return line.flow.value_or(pc::FlowControl::Hard);
}

// Reads every option first: a bad line is refused whatever else it asks
// for, and the usage shows the wiring the same line gives.
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace platform

#include "platform/host/command_line.h"

#include <getopt.h>
#include <string_view>

namespace platform {
namespace {

// Long-only options get values no short option can have.
enum OptionValue : int {
    Help = 'h',
    Version = 'V',
    Com1Device = 0x100,
    Com2Device,
};

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {"com1", required_argument, nullptr, Com1Device},
    {"com2", required_argument, nullptr, Com2Device},
    {nullptr, 0, nullptr, 0},
};
// The leading colon: a missing argument is told apart from an unknown option.
constexpr const char* ShortOptions = ":hV";

CommandLine Refused(std::string problem)
{
    CommandLine refused;
    refused.action = CommandLine::Action::Refuse;
    refused.problem = std::move(problem);
    return refused;
}

std::string LongName(int value)
{
    for (const option& entry : LongOptions) {
        if (entry.name != nullptr && entry.val == value)
            return std::string("--") + entry.name;
    }
    return "?";
}

// What getopt_long refused, named as the user wrote it. A long option that
// is unknown or ambiguous leaves optopt 0; one given an argument it does not
// take leaves its value there; either way it was the whole last argument.
std::string Refusal(char** argv)
{
    const std::string_view last = argv[optind - 1];
    if (optopt == 0)
        return "unrecognized option '" + std::string(last) + "'";
    if (optopt == Help || optopt == Version)
        return "option '" + std::string(last.substr(0, last.find('='))) + "' takes no argument";
    return "unrecognized option '-" + std::string(1, static_cast<char>(optopt)) + "'";
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    bool usage = false;
    bool version = false;
    opterr = 0;  // the refusals are worded here
    optind = 1;
    for (;;) {
        const int value = getopt_long(argc, argv, ShortOptions, LongOptions, nullptr);
        if (value == -1)
            break;
        switch (value) {
        case Help:
            usage = true;
            break;
        case Version:
            version = true;
            break;
        case Com1Device:
        case Com2Device:
            if (*optarg == '\0')
                return Refused("option '" + LongName(value) + "' needs a device");
            line.devices[value == Com1Device ? 0 : 1] = std::string(optarg);
            break;
        case ':':
            return Refused("option '" + LongName(optopt) + "' needs a device");
        default:
            return Refused(Refusal(argv));
        }
    }
    if (optind < argc)
        return Refused("unexpected argument '" + std::string(argv[optind]) + "'");
    if (usage)
        line.action = CommandLine::Action::ShowUsage;
    else if (version)
        line.action = CommandLine::Action::ShowVersion;
    return line;
}

}  // namespace platform

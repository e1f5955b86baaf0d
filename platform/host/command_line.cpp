/*
 * Turns the arguments into a CommandLine by running getopt_long over them and wording the refusals
 * itself. The loop stores values and notes which actions were asked for; conflicts between options
 * are judged after it, when the whole line is known, and then one action is chosen. A refusal met
 * in the loop ends the parsing at once, so the first one found is the one reported. Parsing uses
 * getopt's global variables, which the refusal helpers read as the last call left them.
 */
#include "platform/host/command_line.h"

#include <getopt.h>
#include <string_view>

namespace platform {
namespace {

// Long-only options get values no short option can have.
enum OptionValue : int {
    // The value is the short option's letter, so both spellings, such as -h and --help, arrive at
    // the same case.
    Help = 'h',
    Version = 'V',
    Directory = 'C',
    Verbose = 'v',
    // Starts above every character value, so no long-only option can be mistaken for a letter or
    // for the ':' and '?' that getopt_long returns.
    Com1Device = 0x100,
    Com2Device,
    Flow,
    Show,
    SetUp,
    Port,
    Model,
    GmtHour,
    Kiwa,
    Colour,
    Mono,
};

// The all-null entry at the end is required by getopt_long, and LongOption has to skip it. Two
// spellings may share a value, as colour and color do.
constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {"com1", required_argument, nullptr, Com1Device},
    {"com2", required_argument, nullptr, Com2Device},
    {"directory", required_argument, nullptr, Directory},
    {"flow", required_argument, nullptr, Flow},
    {"verbose", no_argument, nullptr, Verbose},
    {"show", no_argument, nullptr, Show},
    {"setup", no_argument, nullptr, SetUp},
    {"port", required_argument, nullptr, Port},
    {"model", required_argument, nullptr, Model},
    {"gmt-hour", required_argument, nullptr, GmtHour},
    {"kiwa", no_argument, nullptr, Kiwa},
    {"colour", no_argument, nullptr, Colour},
    {"color", no_argument, nullptr, Colour},
    {"mono", no_argument, nullptr, Mono},
    {nullptr, 0, nullptr, 0},
};
// The leading colon: a missing argument is told apart from an unknown option.
constexpr const char* ShortOptions = ":hVvC:";

struct FlowName {
    std::string_view name;
    pc::FlowControl flow;
};

constexpr FlowName FlowNames[] = {{"hard", pc::FlowControl::Hard}, {"none", pc::FlowControl::None}};

// Builds a fresh CommandLine, so nothing parsed before the refusal is carried along.
CommandLine Refused(std::string problem)
{
    CommandLine refused;
    refused.action = CommandLine::Action::Refuse;
    refused.problem = std::move(problem);
    return refused;
}

const option* LongOption(int value)
{
    for (const option& entry : LongOptions) {
        if (entry.name != nullptr && entry.val == value)
            return &entry;
    }
    return nullptr;
}

// The option as the user wrote it, from the argument that holds it: "-C",
// "--dir".
std::string NameAsWritten(std::string_view written, int value)
{
    // Cuts a long option at its '='; without one, find returns npos and the whole argument is
    // kept.
    if (written.starts_with("--"))
        return std::string(written.substr(0, written.find('=')));
    return std::string("-") + static_cast<char>(value);
}

// What a missing argument would have been.
std::string_view ArgumentNeeded(int value)
{
    switch (value) {
    case Directory:
        return "a directory";
    case Flow:
        return "none or hard";
    case Port:
    case Model:
    case GmtHour:
        return "a value";
    default:
        return "a device";
    }
}

// What getopt_long refused, named as the user wrote it. A long option that
// is unknown or ambiguous leaves optopt 0; one given an argument it does not
// take leaves its value there; either way it was the whole last argument.
std::string Refusal(char** argv)
{
    // getopt_long has already stepped past a refused long option, so it is the argument before
    // optind.
    const std::string_view last = argv[optind - 1];
    if (optopt == 0)
        return "unrecognized option '" + std::string(last) + "'";
    // For "--help=x", optopt is 'h' and the entry takes no argument, which gives "option '--help'
    // takes no argument". The test for "--" keeps short options out of this wording.
    if (const option* entry = LongOption(optopt); entry != nullptr && entry->has_arg == no_argument &&
                                                  last.starts_with("--"))
        return "option '" + std::string(last.substr(0, last.find('='))) + "' takes no argument";
    return "unrecognized option '-" + std::string(1, static_cast<char>(optopt)) + "'";
}

std::optional<pc::FlowControl> FlowNamed(std::string_view name)
{
    for (const FlowName& entry : FlowNames) {
        if (entry.name == name)
            return entry.flow;
    }
    return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    bool usage = false;
    bool version = false;
    bool show = false;
    bool setUp = false;
    opterr = 0;  // the refusals are worded here
    // Starts the scan at the first argument after the program name, also when an earlier parse has
    // moved optind.
    optind = 1;
    for (;;) {
        // Reset on each round because getopt_long sets it only for a long option; a value still at
        // -1 means a short one.
        int longIndex = -1;
        const int value = getopt_long(argc, argv, ShortOptions, LongOptions, &longIndex);
        if (value == -1)
            break;
        // The option's name, long where it was given long ("--colour", "-C").
        const std::string name = longIndex >= 0 ? std::string("--") + LongOptions[longIndex].name
                                                : std::string("-") + static_cast<char>(value);
        // Refuses an empty argument as if it were missing: "--com1=" gives "option '--com1' needs
        // a device". The codes ':' and '?' are left to their own cases below. An abbreviated long
        // option is named in full here, since the name comes from the table.
        if (value != ':' && value != '?' && optarg != nullptr && *optarg == '\0')
            return Refused("option '" + name + "' needs " + std::string(ArgumentNeeded(value)));
        switch (value) {
        case Help:
            usage = true;
            break;
        case Version:
            version = true;
            break;
        case Verbose:
            line.verbose = true;
            break;
        case Directory:
            line.directory = std::string(optarg);
            break;
        case Com1Device:
        case Com2Device:
            // When a port's device is given twice, the later one replaces the earlier.
            line.devices[value == Com1Device ? 0 : 1] = std::string(optarg);
            break;
        case Flow:
            if (const auto flow = FlowNamed(optarg))
                line.flow = *flow;
            else
                return Refused("option '--flow' takes none or hard, not '" + std::string(optarg) + "'");
            break;
        case Show:
            show = true;
            break;
        case SetUp:
            setUp = true;
            break;
        case Port:
            line.setup.port = std::string(optarg);
            break;
        case Model:
            line.setup.model = std::string(optarg);
            break;
        case GmtHour:
            line.setup.gmtHour = std::string(optarg);
            break;
        case Kiwa:
            line.setup.mapUnit = true;
            break;
        case Colour:
        case Mono: {
            const ScreenChoice screen = value == Colour ? ScreenChoice::Colour : ScreenChoice::Monochrome;
            // Repeating the same choice is accepted; only two different ones conflict.
            if (line.setup.screen && *line.setup.screen != screen)
                return Refused("options '--colour' and '--mono' do not go together");
            line.setup.screen = screen;
            break;
        }
        // Here optopt holds the value of the option that lacks its argument, which selects the
        // words for what it needs, while the name is taken from the argument as typed.
        case ':': {
            const std::string_view missing = argv[optind - 1];
            return Refused("option '" + NameAsWritten(missing, optopt) + "' needs " +
                           std::string(ArgumentNeeded(optopt)));
        }
        default:
            return Refused(Refusal(argv));
        }
        // Only the first such option is remembered, and its name is the one a refusal gives.
        // Whether it is stray cannot be told yet, as "--setup" may still follow it.
        if (value == Port || value == Model || value == GmtHour || value == Kiwa || value == Colour ||
            value == Mono) {
            if (!line.setup.strayOption)
                line.setup.strayOption = name;
        }
    }
    // After the loop optind stands at the first argument that is not an option; the program takes
    // none.
    if (optind < argc)
        return Refused("unexpected argument '" + std::string(argv[optind]) + "'");
    if (show && setUp)
        return Refused("options '--show' and '--setup' do not go together");
    if (!setUp && line.setup.strayOption)
        return Refused("option '" + *line.setup.strayOption + "' goes with '--setup' only");
    // The order decides when several are asked for: usage comes before version, and both before
    // showing or setting up, so "--setup --help" only shows the usage.
    if (usage)
        line.action = CommandLine::Action::ShowUsage;
    else if (version)
        line.action = CommandLine::Action::ShowVersion;
    else if (show)
        line.action = CommandLine::Action::ShowStation;
    else if (setUp)
        line.action = CommandLine::Action::SetUpStation;
    return line;
}

}  // namespace platform

// rttyoff-receiver: a pretend receiver on a pseudo-terminal, for trying
// rttyoff without one. It links the device at a path that stays the same,
// prints the one command that runs rttyoff against it, and then, run after
// run until Ctrl+C, every byte, line setting and command it sees, and which
// model the bytes fit.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "tools/receiver_sim/device_link.h"
#include "tools/receiver_sim/receiver_simulator.h"

namespace {

// Both placeholders take the program's name, and the usage lambda in main passes it twice. A line
// added with another placeholder needs another argument there, and a literal percent sign has to
// be doubled.
constexpr const char* UsageText =
    "usage: %s [--link PATH] [--once] [--chatter] [--flood[=BURST]]\n"
    "          [--close-after=N | --unplug-after=N]\n"
    "       %s --help | --version\n"
    "\n"
    "A pretend model 525 or 535 receiver on a pseudo-terminal, for trying rttyoff.\n"
    "\n"
    "  --link PATH       the symbolic link to the device to wire as COM1\n"
    "                    (default $XDG_RUNTIME_DIR/rttyoff-receiver, or\n"
    "                    /tmp/rttyoff-receiver-UID without XDG_RUNTIME_DIR)\n"
    "  --once            end when the program has closed the line once\n"
    "  --chatter         send a byte every 2 ms while the line is open\n"
    "  --flood[=BURST]   send back to back at the line's full rate while the line\n"
    "                    is raw, and BURST bytes at once when the first byte comes\n"
    "  --close-after=N   close the receiver's side of the line after N bytes\n"
    "  --unplug-after=N  hang the program's device up after N bytes, as unplugging\n"
    "                    a USB adapter does (needs root)\n"
    "  --help            print this and end\n"
    "  --version         print the version and end\n";

// Zero means that no signal has come, since signal numbers are positive. This type can be written
// by a handler while the loop in Serve reads it.
volatile std::sig_atomic_t stopSignal = 0;

// Only stores the number: printing or removing the link is not allowed inside a handler, so Serve
// sees the value at the top of its loop and main cleans up after it.
void OnStop(int signal)
{
    stopSignal = signal;
}

// Ctrl+C, SIGTERM and SIGHUP end the loop, so that the link is removed.
// Without SA_RESTART the receiver's wait ends at once.
void EndOnSignals()
{
    // The braces zero sa_flags too, which is what leaves SA_RESTART out.
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Output that nobody reads is found by a failed write, not by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

// "/usr/bin/rttyoff-receiver" gives "rttyoff-receiver"; a name without a slash is kept whole.
std::string ProgramName(const char* argument)
{
    const std::string_view path = argument;
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The number after `prefix` in `argument`, or -1 when it is not that option.
long OptionValue(std::string_view argument, std::string_view prefix)
{
    // substr cuts its count to what is there, so an argument shorter than the prefix compares
    // unequal instead of throwing.
    if (argument.substr(0, prefix.size()) != prefix)
        return -1;
    // strtol needs a terminated string, which a view does not promise, hence the copy.
    const std::string value(argument.substr(prefix.size()));
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // The whole rest must be a number: "--flood=12" gives 12, while "--flood=", "--flood=12x" and
    // "--flood=-3" give -1 and fall through to the unknown option message in main.
    return (value.empty() || *end != '\0' || number < 0) ? -1 : number;
}

struct Options {
    std::string link;
    bool once = false;
};

// How to start the rttyoff that sits beside this program: by its name where
// the shell finds it there, otherwise by its path (a build directory).
std::string RttyoffCommand()
{
    // Passing an error code keeps the file system calls here from throwing; a failure only means
    // that the bare name is suggested.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "rttyoff";
    const auto beside = self.parent_path() / "rttyoff";
    if (access(beside.c_str(), X_OK) != 0)
        return "rttyoff";
    const char* path = std::getenv("PATH");
    std::string_view directories = path != nullptr ? path : "";
    while (!directories.empty()) {
        const auto colon = directories.find(':');
        // Compares the directories themselves, not their spelling, so an entry reached through a
        // symbolic link or with a trailing slash still matches. An entry that does not exist sets
        // the error and counts as no match.
        if (std::filesystem::equivalent(std::filesystem::path(directories.substr(0, colon)), self.parent_path(), error))
            return "rttyoff";
        // Drops the entry just tried: "/a:/b" becomes "/b", then an empty view, which ends the
        // loop.
        directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
    }
    return beside.string();
}

// COM2 for a pretend run: a path that never exists (Debian keeps
// /nonexistent so), so that port 2 in CONFIG.DAT uses COM1, the receiver,
// and never reaches a serial port of the machine.
constexpr const char* NoCom2 = "/nonexistent/rttyoff-no-com2";

// `word` as the shell takes it: in single quotes where it holds anything
// but letters, digits and the few marks a path needs.
std::string ShellWord(const std::string& word)
{
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789/._-+=:,@%") == std::string::npos;
    if (plain)
        return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void PrintReady(const receiver_sim::ReceiverSimulator& receiver, const std::string& link)
{
    static const std::string rttyoff = RttyoffCommand();
    std::printf("receiver ready on %s, linked as %s\n", receiver.DeviceName().c_str(), link.c_str());
    // One command the shell takes as it stands, its note a comment.
    std::printf("run:  RTTYOFF_COM1=%s RTTYOFF_COM2=%s %s   # with COM port 1 in CONFIG.DAT\n",
                ShellWord(link).c_str(), NoCom2, ShellWord(rttyoff).c_str());
}

// What the receiver made of a run that has ended.
void PrintRunEnd(const receiver_sim::ReceiverSimulator& receiver)
{
    for (const std::string& line : receiver.CheckModel().lines)
        std::printf("%s\n", line.c_str());
    if (receiver.BytesSent() > 0)
        std::printf("receiver sent %zu bytes\n", receiver.BytesSent());
}

// Expects the link to be made already. Returns 0 after a signal or the single run of --once, and 1
// when the output fails, no new pseudo-terminal can be made or the link cannot follow it. It
// returns rather than exits, so main can still remove the link.
int Serve(receiver_sim::ReceiverSimulator& receiver, receiver_sim::DeviceLink& link, const Options& options,
          const std::string& name)
{
    PrintReady(receiver, link.Path());
    std::printf(options.once ? "serving one run\n" : "serving run after run; Ctrl+C ends\n");
    bool headerShown = false;
    while (stopSignal == 0) {
        const bool going = receiver.Step(std::chrono::milliseconds(50));
        // Looked at before the log is taken, so that the lines of the step that opened the device
        // stand below the run's heading.
        if (receiver.Opened() && !headerShown) {
            std::printf("\n=== run %u ===\n", receiver.RunNumber());
            headerShown = true;
        }
        for (const std::string& line : receiver.TakeLog())
            std::printf("%s\n", line.c_str());
        if (!going) {
            // The log has been printed by now, so the summary follows the run's last lines; it
            // also has to come before NextRun moves the receiver on.
            PrintRunEnd(receiver);
            if (options.once)
                return std::fflush(stdout) == 0 ? 0 : 1;
            // A copy of the old name, to tell below whether NextRun changed the device.
            const std::string device = receiver.DeviceName();
            if (!receiver.NextRun()) {
                std::fprintf(stderr, "%s: cannot make a new pseudo-terminal\n", name.c_str());
                return 1;
            }
            headerShown = false;
            // With an unchanged name the link still points at the right device. Otherwise it must
            // be moved before the ready lines are printed, or the command they show would open the
            // old device.
            if (receiver.DeviceName() != device) {
                if (const std::string error = link.Repoint(receiver.DeviceName()); !error.empty()) {
                    std::fprintf(stderr, "%s: cannot point %s at %s: %s\n", name.c_str(), link.Path().c_str(),
                                 receiver.DeviceName().c_str(), error.c_str());
                    return 1;
                }
                PrintReady(receiver, link.Path());
            }
        }
        // Flushed every turn, so that lines appear as they happen even when the output is a pipe
        // or a file.
        if (std::fflush(stdout) != 0)
            return 1;  // nobody reads the output any more
    }
    // Reached only after a signal, so an open line here means a run that got no summary.
    if (receiver.Opened() && !receiver.Closed())
        std::printf("run %u cut short\n", receiver.RunNumber());
    std::printf("receiver stopped\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string name = ProgramName(argc > 0 ? argv[0] : "rttyoff-receiver");
    const auto usage = [&](std::FILE* stream) {
        std::fprintf(stream, UsageText, name.c_str(), name.c_str());
    };
    Options options;
    // A default that --link overrides; if the option is repeated, the last one counts.
    options.link = receiver_sim::DefaultLinkPath();
    // Made before the options are read because most of them are set directly on it. Whether it got
    // a device is checked only after the loop, so --help and --version work without one.
    receiver_sim::ReceiverSimulator receiver;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            usage(stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (argument == "--version") {
            std::printf("%s (rttyoff) %s\n", name.c_str(), RTTYOFF_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (argument == "--once") {
            options.once = true;
        } else if (argument == "--link" && i + 1 < argc && argv[i + 1][0] != '\0') {
            // Takes the next argument as the path and steps over it. A missing or empty path fails
            // the condition and ends as an incomplete option, with status 2.
            options.link = argv[++i];
        } else if (argument.substr(0, 7) == "--link=" && argument.size() > 7) {
            options.link = std::string(argument.substr(7));
        } else if (argument == "--chatter") {
            receiver.ChatterWhileOpen(true);
        } else if (argument == "--flood") {
            receiver.FloodWhileOpen(0);
        } else if (const long burst = OptionValue(argument, "--flood="); burst >= 0) {
            receiver.FloodWhileOpen(static_cast<std::size_t>(burst));
        } else if (const long count = OptionValue(argument, "--close-after="); count >= 0) {
            receiver.HangUpAfter(static_cast<std::size_t>(count), receiver_sim::HangUp::CloseSide);
        } else if (const long unplug = OptionValue(argument, "--unplug-after="); unplug >= 0) {
            receiver.HangUpAfter(static_cast<std::size_t>(unplug), receiver_sim::HangUp::UnplugDevice);
        } else {
            std::fprintf(stderr, "%s: unknown or incomplete option '%s'\n", name.c_str(), argv[i]);
            usage(stderr);
            return 2;
        }
    }
    if (receiver.DeviceName().empty()) {
        std::perror((name + ": cannot make a pseudo-terminal").c_str());
        return 1;
    }
    // Declared after the receiver and so destroyed before it: on any return the link goes while
    // the device is still there.
    receiver_sim::DeviceLink link;
    if (const std::string error = link.Make(options.link, receiver.DeviceName()); !error.empty()) {
        std::fprintf(stderr, "%s: cannot make the link %s: %s\n", name.c_str(), options.link.c_str(), error.c_str());
        return 1;
    }
    EndOnSignals();
    const int status = Serve(receiver, link, options, name);
    // Called here, not left to the destructor, so that a link someone replaced can be reported.
    // The destructor then finds nothing to do, and the exit status stays that of Serve.
    if (!link.Remove())
        std::fprintf(stderr, "%s: left %s alone: it is no longer the receiver's link\n", name.c_str(),
                     options.link.c_str());
    return status;
}

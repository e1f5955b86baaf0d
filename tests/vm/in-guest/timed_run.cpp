// Runs inside the guest, built static so that it needs nothing there.
// Runs one program and times it, from just before the fork to the moment
// its exit is reaped, on the guest's monotonic clock; optionally sends it
// a signal in the pause between its commands, found by the 8250 driver's
// count of bytes sent on a UART (/proc/tty/driver/serial).
//
//   timed-run [--session] --report FILE [--signal-in-pause SIG:UART:BYTES:MS] -- PROGRAM [ARG...]
//
// --session: the program leads a session of its own whose controlling
//   terminal is its standard input, as a login shell's child has one.
// --signal-in-pause: SIG (TERM, INT, HUP, ...) reaches the program MS
//   milliseconds after UART (0 for ttyS0) has taken BYTES more bytes than
//   before the start.
// The report holds "exit N" or "signal N", "wall_us N", and with a signal
// "bytes_taken_us N" and "signal_sent_us N", each since the fork.

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/uart_counts.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    bool session = false;
    std::string report;
    int signal = 0;
    int uart = 0;
    long bytes = 0;
    std::chrono::milliseconds delay{0};
    std::vector<char*> program;
};

struct SignalName {
    std::string_view name;
    int number;
};
constexpr std::array<SignalName, 6> SignalNames{{
    {"HUP", SIGHUP}, {"INT", SIGINT}, {"QUIT", SIGQUIT}, {"TERM", SIGTERM}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}}};

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "timed-run: %s\n", message.c_str());
    std::exit(125);
}

// SIG:UART:BYTES:MS
void ParseSignal(const std::string& text, Options& options)
{
    std::istringstream fields(text);
    std::string name, uart, bytes, delay;
    if (!std::getline(fields, name, ':') || !std::getline(fields, uart, ':') || !std::getline(fields, bytes, ':') ||
        !std::getline(fields, delay))
        Fail("--signal-in-pause wants SIG:UART:BYTES:MS, not " + text);
    for (const SignalName& known : SignalNames) {
        if (known.name == name)
            options.signal = known.number;
    }
    if (options.signal == 0)
        Fail("no signal named " + name);
    options.uart = std::stoi(uart);
    options.bytes = std::stol(bytes);
    options.delay = std::chrono::milliseconds(std::stol(delay));
}

Options Parse(int argc, char** argv)
{
    Options options;
    int index = 1;
    for (; index < argc; ++index) {
        const std::string_view word = argv[index];
        if (word == "--") {
            ++index;
            break;
        }
        if (word == "--session") {
            options.session = true;
        } else if (word == "--report" && index + 1 < argc) {
            options.report = argv[++index];
        } else if (word == "--signal-in-pause" && index + 1 < argc) {
            ParseSignal(argv[++index], options);
        } else {
            Fail("unknown option " + std::string(word));
        }
    }
    if (options.report.empty() || index >= argc)
        Fail("usage: timed-run [--session] --report FILE [--signal-in-pause SIG:UART:BYTES:MS] -- PROGRAM [ARG...]");
    for (; index < argc; ++index)
        options.program.push_back(argv[index]);
    options.program.push_back(nullptr);
    return options;
}

// The bytes the 8250 driver has sent on `uart` so far.
std::optional<long> BytesSent(int uart)
{
    std::ifstream file("/proc/tty/driver/serial");
    std::ostringstream table;
    table << file.rdbuf();
    return vm::UartBytesSent(table.str(), uart);
}

long MicrosecondsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    std::optional<long> sentBefore;
    if (options.signal != 0) {
        sentBefore = BytesSent(options.uart);
        if (!sentBefore)
            Fail("no count of bytes sent for UART " + std::to_string(options.uart));
    }

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        Fail(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        if (options.session && (setsid() < 0 || ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0))
            _exit(126);
        execvp(options.program[0], options.program.data());
        _exit(127);
    }

    std::ostringstream report;
    int status = 0;
    bool reaped = false;
    if (options.signal != 0) {
        // Until the bytes before the pause are taken, or the program ends first.
        for (;;) {
            if (waitpid(child, &status, WNOHANG) == child) {
                reaped = true;
                break;
            }
            const std::optional<long> sent = BytesSent(options.uart);
            if (sent && *sent - *sentBefore >= options.bytes)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!reaped) {
            report << "bytes_taken_us " << MicrosecondsSince(start) << "\n";
            std::this_thread::sleep_for(options.delay);
            kill(child, options.signal);
            report << "signal_sent_us " << MicrosecondsSince(start) << "\n";
        }
    }
    while (!reaped) {
        if (waitpid(child, &status, 0) == child)
            reaped = true;
        else if (errno != EINTR)
            Fail(std::string("waitpid: ") + std::strerror(errno));
    }
    report << "wall_us " << MicrosecondsSince(start) << "\n";
    if (WIFEXITED(status))
        report << "exit " << WEXITSTATUS(status) << "\n";
    else
        report << "signal " << WTERMSIG(status) << "\n";

    std::ofstream file(options.report);
    file << report.str();
    return file.good() ? 0 : 125;
}

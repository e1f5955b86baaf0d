/*
 * Runs one QEMU process for a machine and drives it through its QMP socket. The constructor checks
 * the command line, forks, connects and completes the QMP handshake, after which commands can be
 * sent. Execute writes a command and reads messages until its answer comes, putting events that
 * arrive meanwhile into events_, where Unplug looks for them. Bytes read beyond one line wait in
 * pending_ for the next read. The process is reaped once, and ended_ records that so its pid is
 * not used again.
 */
#include "testing/qemu_guest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tools/term_harness/launcher.h"

extern char** environ;

namespace vm {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// QEMU makes its monitor's socket soon after it starts; a loaded machine
// may take a while.
constexpr std::chrono::seconds MonitorStartBound{30};
// Limits the wait for each message in Execute, so events arriving before the answer extend the
// total; in Unplug it limits the whole wait for the event.
constexpr std::chrono::seconds AnswerBound{30};

std::vector<std::string> OwnEnvironment()
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    return environment;
}

}  // namespace

QemuGuest::QemuGuest(const GuestMachine& machine, std::filesystem::path errorLog) : errorLog_(std::move(errorLog))
{
    const std::vector<std::string> arguments = QemuArguments(machine);
    // Comes before the log is opened and before the fork, so a refused machine leaves no trace.
    if (auto refusal = RefusalOf(arguments))
        throw Refused("QEMU was not started: " + *refusal);
    std::vector<std::string> command{RTTYOFF_SERIAL_PORT_MASK, term_harness::FindOnPath("qemu-system-x86_64")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Made before the fork so that the child only has to make system calls: allocating memory
    // there could hang if another thread held the allocator's lock at the fork.
    const term_harness::ExecPlan plan = term_harness::PlanExec(command, OwnEnvironment());

    // Truncated, so the log holds this run only. Both descriptors close on exec, but the copies
    // dup2 makes do not, and those become QEMU's standard streams.
    const int log = open(errorLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || nothing < 0)
        throw std::runtime_error("cannot open " + errorLog_.string() + " or /dev/null for QEMU");
    process_ = fork();
    if (process_ == 0) {
        // QEMU ends with the test, whatever ends the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(nothing, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execve(plan.argv[0], plan.argv.data(), plan.envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    close(log);
    close(nothing);
    if (process_ < 0)
        throw std::runtime_error(std::string("cannot fork for QEMU: ") + std::strerror(errno));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = machine.monitorSocket.string();
    // The terminating null must fit too: with Linux's 108 bytes, a path of 107 characters passes
    // and the copy below fills the array exactly.
    if (socketPath.size() >= sizeof address.sun_path)
        throw std::runtime_error("the monitor's socket path is too long: " + socketPath);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const auto deadline = Clock::now() + MonitorStartBound;
    // Connecting fails until QEMU listens, so each try takes a new socket. Asking Ended() every
    // time reports an early exit at once, without waiting for the deadline.
    for (;;) {
        monitor_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(monitor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            break;
        close(monitor_);
        monitor_ = -1;
        if (Ended())
            throw std::runtime_error("QEMU ended at once:\n" + ErrorLog());
        if (Clock::now() >= deadline)
            throw std::runtime_error("QEMU's monitor did not answer at " + socketPath + ":\n" + ErrorLog());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // QMP speaks first and accepts no other command until qmp_capabilities is done, so both steps
    // must come before any Execute.
    ReadMessage(AnswerBound);  // the greeting
    Execute(R"({"execute": "qmp_capabilities"})");
}

QemuGuest::~QemuGuest()
{
    if (monitor_ >= 0)
        close(monitor_);
    // A process already reaped must not be signalled, as its pid may belong to another one by now.
    // The wait after the kill leaves no zombie.
    if (process_ > 0 && !Ended()) {
        kill(process_, SIGKILL);
        waitpid(process_, nullptr, 0);
    }
}

// Returns one line without its newline. If a read brings "A\nB\nC", this call returns A, the next
// returns B without polling, and C waits for the rest of its line.
std::string QemuGuest::ReadMessage(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("QEMU's monitor gave no answer in time:\n" + ErrorLog());
        pollfd ready{monitor_, POLLIN, 0};
        // Covers both a timeout and an interrupting signal; the top of the loop works out the time
        // left and decides.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        std::array<char, 4096> buffer{};
        const ssize_t count = read(monitor_, buffer.data(), buffer.size());
        if (count <= 0)
            throw std::runtime_error("QEMU's monitor closed:\n" + ErrorLog());
        pending_.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

// Returns the answer's "return" member as JSON text and throws on an error answer. One command is
// outstanding at a time, so the first answer belongs to it.
std::string QemuGuest::Execute(const std::string& command)
{
    const std::string line = command + "\n";
    if (write(monitor_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("cannot write to QEMU's monitor: " + std::string(std::strerror(errno)));
    for (;;) {
        const std::string text = ReadMessage(AnswerBound);
        const json message = json::parse(text, nullptr, false);
        if (message.is_discarded())
            throw std::runtime_error("QEMU's monitor said something that is not JSON: " + text);
        if (message.contains("event")) {
            // Kept because an event can overtake the answer, and Unplug may need it afterwards.
            events_.push_back(text);
        } else if (message.contains("error")) {
            throw std::runtime_error("QEMU refused " + command + ": " + message["error"].dump());
        } else if (message.contains("return")) {
            return message["return"].dump();
        }
    }
}

// QEMU describes a pty chardev as "pty:/dev/pts/5", for example, which returns "/dev/pts/5".
std::string QemuGuest::PtyOf(const std::string& id)
{
    const json chardevs = json::parse(Execute(R"({"execute": "query-chardev"})"));
    for (const json& chardev : chardevs) {
        if (chardev.value("label", "") != id)
            continue;
        const std::string filename = chardev.value("filename", "");
        const std::string prefix = "pty:";
        if (filename.rfind(prefix, 0) != 0)
            throw std::runtime_error("chardev " + id + " is no pty: " + filename);
        return filename.substr(prefix.size());
    }
    throw std::runtime_error("QEMU has no chardev " + id);
}

void QemuGuest::Continue()
{
    Execute(R"({"execute": "cont"})");
}

// Takes a device id, not a chardev id. The answer to device_del only says the request was
// accepted; the DEVICE_DELETED event tells that the device is gone.
void QemuGuest::Unplug(const std::string& id)
{
    Execute(json{{"execute", "device_del"}, {"arguments", {{"id", id}}}}.dump());
    const auto isDeleted = [&](const std::string& text) {
        const json event = json::parse(text, nullptr, false);
        return !event.is_discarded() && event.value("event", "") == "DEVICE_DELETED" &&
               event.contains("data") && event["data"].value("device", "") == id;
    };
    // The event may have come before the answer, in which case Execute has already stored it and
    // waiting for another would time out.
    for (const std::string& event : events_) {
        if (isDeleted(event))
            return;
    }
    const auto deadline = Clock::now() + AnswerBound;
    while (Clock::now() < deadline) {
        const std::string text = ReadMessage(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (isDeleted(text))
            return;
        events_.push_back(text);
    }
    throw std::runtime_error("QEMU did not report " + id + " gone");
}

bool QemuGuest::Ended()
{
    if (ended_)
        return true;
    int status = 0;
    // WNOHANG gives 0 while QEMU runs and its pid once, when it is reaped; later calls would fail,
    // so the result is remembered.
    ended_ = waitpid(process_, &status, WNOHANG) == process_;
    return ended_;
}

// False means QEMU had to be killed at the deadline. Either way it is reaped on return, and ended_
// keeps the destructor from signalling it.
bool QemuGuest::WaitForEnd(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!Ended()) {
        if (Clock::now() >= deadline) {
            kill(process_, SIGKILL);
            waitpid(process_, nullptr, 0);
            ended_ = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string QemuGuest::ErrorLog() const
{
    std::ifstream file(errorLog_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace vm

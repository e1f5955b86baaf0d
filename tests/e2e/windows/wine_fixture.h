#pragma once

// Support for tests of rttyoff.exe under Wine, as a Windows user runs it:
// in Wine's console on a pseudo-terminal read by libvterm, or with plain
// pipes, in a scratch directory, in a Wine prefix of the tests' own.
//
// Wine wires COM ports to the machine's own serial ports unless told
// otherwise, so no test opens a COM port before WireComPorts has set the
// mapping in the prefix's registry and checked it: the dosdevices links
// (tools/wine/prefix), and then, for a pretend receiver's pty, that COM1
// set to 4800 baud changes the pty's speed. Wine itself runs where the
// machine's serial ports are /dev/null (tools/wine/run).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_fixture.h"
#include "tools/receiver_sim/receiver_simulator.h"
#include "tools/term_harness/terminal_session.h"

namespace wine_e2e {

// Wine, run by tools/wine/run: in the tests' prefix, with the machine's own
// serial ports out of reach of everything Wine starts.
inline const std::vector<std::string> Wine{RTTYOFF_WINE_RUN_SCRIPT, RTTYOFF_WINE_PREFIX};
inline constexpr const char* NoCom1 = "/dev/rttyoff-wine-no-com1";
inline constexpr const char* NoCom2 = "/dev/rttyoff-wine-no-com2";

// Wine takes seconds to start a program on a loaded machine.
inline constexpr std::chrono::milliseconds WineTimeout{60'000};

inline std::vector<std::string> WineEnvironment()
{
    const char* home = std::getenv("HOME");
    return {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TZ=UTC0",
            std::string("HOME=") + (home != nullptr ? home : "/root"), "PATH=/usr/bin:/bin",
            std::string("WINEPREFIX=") + RTTYOFF_WINE_PREFIX, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

struct PlainRun {
    int status = -1;
    std::string output;
    std::string error;
};

// `command` with its standard output and error read into the result;
// standard input is empty.
inline PlainRun RunPlain(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                         const std::string& workingDirectory = ".")
{
    PlainRun run;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return run;
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (chdir(workingDirectory.c_str()) == 0)
            execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    std::array<pollfd, 2> streams{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    std::array<std::string*, 2> into{&run.output, &run.error};
    int open = 2;
    while (open > 0 && poll(streams.data(), streams.size(), static_cast<int>(WineTimeout.count())) > 0) {
        for (std::size_t index = 0; index < streams.size(); ++index) {
            if (streams[index].fd < 0 || streams[index].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t count = read(streams[index].fd, chunk, sizeof chunk);
            if (count > 0) {
                into[index]->append(chunk, static_cast<std::size_t>(count));
            } else {
                close(streams[index].fd);
                streams[index].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0)
            close(stream.fd);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// The pretend receiver on a thread of its own, run after run on one
// pseudo-terminal: the mapping check's open first, then the program's.
class WineReceiver {
public:
    WineReceiver() = default;
    ~WineReceiver() { Stop(); }
    WineReceiver(const WineReceiver&) = delete;
    WineReceiver& operator=(const WineReceiver&) = delete;

    const std::string& DeviceName() const { return simulator_.DeviceName(); }
    void Listen()
    {
        done_ = false;
        stop_ = false;
        thread_ = std::thread([this] {
            e2e::PreferPromptWakeups();
            while (!stop_ && simulator_.Step(std::chrono::milliseconds(5))) {
            }
            done_ = true;
        });
    }
    // Until a program has opened and closed the line; false after the timeout.
    bool WaitForClose(std::chrono::milliseconds timeout = WineTimeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool closed = done_;
        Stop();
        return closed;
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Only while no thread listens.
    receiver_sim::ReceiverSimulator& Simulator() { return simulator_; }

private:
    receiver_sim::ReceiverSimulator simulator_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class WineTest : public ::testing::Test {
protected:
    // Sets COM1 and COM2 in the prefix's registry and checks the links
    // (tools/wine/prefix). Returns false (with the script's words as a
    // failure) when they are not as asked; then nothing may open a COM port.
    // With `check`, the script also has the probe open COM1 and set it to
    // 4800 baud, sending nothing, and sees COM1's device change its speed to
    // 4800 from another.
    static bool WireComPorts(const std::string& com1, bool check = false)
    {
        std::vector<std::string> command{RTTYOFF_WINE_PREFIX_SCRIPT, RTTYOFF_WINE_PREFIX, "--com1", com1, "--com2", NoCom2};
        if (check)
            command.insert(command.end(), {"--check", RTTYOFF_COM_PROBE});
        const PlainRun run = RunPlain(command, WineEnvironment());
        EXPECT_EQ(run.status, 0) << run.error;
        return run.status == 0;
    }

    // Wires COM1 to the receiver's pty, checked by its speed as above, with
    // nothing sent; then the receiver listens for the program's run.
    static bool WireComPortsTo(WineReceiver& receiver)
    {
        if (receiver.DeviceName().empty() || !WireComPorts(receiver.DeviceName(), true))
            return false;
        EXPECT_TRUE(receiver.Simulator().Bytes().empty()) << "the check sent something";
        receiver.Listen();
        return true;
    }

    // rttyoff.exe in Wine's console, on a pseudo-terminal of 80 x 25.
    std::unique_ptr<term_harness::TerminalSession> Start(const std::vector<std::string>& arguments = {})
    {
        term_harness::LaunchOptions options;
        options.program = Wine[0];
        options.arguments = {Wine[1], RTTYOFF_WINDOWS_PROGRAM};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = WineEnvironment();
        options.workingDirectory = directory.Path().string();
        return std::make_unique<term_harness::TerminalSession>(options);
    }

    PlainRun RunProgram(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = Wine;
        command.push_back(RTTYOFF_WINDOWS_PROGRAM);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunPlain(command, WineEnvironment(), directory.Path().string());
    }

    platform::testing::ScratchDirectory directory;
};

}  // namespace wine_e2e

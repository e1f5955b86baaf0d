#pragma once

// The real binary started as a shell, cron or a service starts it: each
// standard stream a pipe of the test's, closed (`>&-`), or for the output a
// pipe that is full and never read, as when the reader has stopped, or a
// device that takes no byte (/dev/full).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/term_harness/launcher.h"
#include "tools/term_harness/terminal_session.h"

namespace e2e {

enum class Stream {
    Pipe,     // input: the given bytes, then its end; output: read by the test
    Closed,   // not open at all when the program starts
    Stalled,  // output only: a pipe already full, whose reader never reads
    Full,     // output only: /dev/full, whose every write fails for want of room
};

struct PlainLaunch {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string workingDirectory;
    Stream input = Stream::Pipe;
    std::string inputBytes;  // small enough for a pipe
    Stream output = Stream::Pipe;
    Stream error = Stream::Pipe;
};

class PlainProcess {
public:
    explicit PlainProcess(const PlainLaunch& launch)
    {
        std::array<int, 2> in{-1, -1}, out{-1, -1}, err{-1, -1};
        if (launch.input == Stream::Pipe && pipe2(in.data(), O_CLOEXEC) != 0)
            return;
        if (launch.output == Stream::Full)
            out[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
        else if (launch.output != Stream::Closed && pipe2(out.data(), O_CLOEXEC) != 0)
            return;
        if (launch.error != Stream::Closed && pipe2(err.data(), O_CLOEXEC) != 0)
            return;
        if (in[1] >= 0) {
            inputGiven_ = write(in[1], launch.inputBytes.data(), launch.inputBytes.size()) ==
                          static_cast<ssize_t>(launch.inputBytes.size());
            close(in[1]);
        }
        if (launch.output == Stream::Stalled)
            Fill(out[1]);
        // Built before the fork: the child only execs. A test launcher (a
        // memory checker) goes in front of the program.
        const term_harness::ExecPlan plan =
            term_harness::MakeExecPlan(RTTYOFF_BINARY, launch.arguments, launch.environment);
        child_ = fork();
        if (child_ == 0) {
            const std::array<std::pair<int, Stream>, 3> wanted{
                {{in[0], launch.input}, {out[1], launch.output}, {err[1], launch.error}}};
            for (int fd = 0; fd < 3; ++fd) {
                if (wanted[fd].second == Stream::Closed)
                    close(fd);
                else
                    dup2(wanted[fd].first, fd);
            }
            if (chdir(launch.workingDirectory.c_str()) == 0)
                execve(plan.argv[0], plan.argv.data(), plan.envp.data());
            _exit(127);
        }
        for (int fd : {in[0], out[1], err[1]}) {
            if (fd >= 0)
                close(fd);
        }
        // A stalled output is held open here and never read.
        output_ = out[0];
        outputRead_ = launch.output == Stream::Pipe;
        error_ = err[0];
    }

    ~PlainProcess()
    {
        if (child_ > 0 && !status_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        for (int fd : {output_, error_}) {
            if (fd >= 0)
                close(fd);
        }
    }
    PlainProcess(const PlainProcess&) = delete;
    PlainProcess& operator=(const PlainProcess&) = delete;

    bool Started() const { return child_ > 0 && inputGiven_; }
    pid_t ProcessId() const { return child_; }
    void Signal(int signal) const { kill(child_, signal); }

    bool Running()
    {
        Pump(0);
        return !Reaped();
    }

    // Reads what comes until `condition` holds; false when the timeout passes first.
    bool WaitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = term_harness::DefaultTimeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            Pump(10);
        }
    }

    // The exit code when the program ended by itself in time; otherwise none.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = term_harness::DefaultTimeout)
    {
        WaitFor([this] { return Reaped(); }, timeout);
        if (!status_)
            return std::nullopt;
        // What is still in the pipes, now that no one writes to them.
        while (Pump(0)) {
        }
        if (term_harness::UnderLauncher())
            std::fprintf(stderr, "%s", errorText_.c_str());  // what the launcher found goes to the test's log
        if (!WIFEXITED(*status_))
            return std::nullopt;
        return WEXITSTATUS(*status_);
    }
    // The signal that ended the program, or 0.
    int EndingSignal() const { return status_ && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0; }

    const std::string& Output() const { return outputText_; }
    const std::string& Error() const { return errorText_; }

private:
    // Fills a pipe until it takes no more.
    static void Fill(int fd)
    {
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        const std::string byte(1, 'x');
        while (write(fd, byte.data(), 1) > 0) {
        }
        fcntl(fd, F_SETFL, flags);
    }

    // Takes in what the pipes hold, waiting up to `milliseconds`; false when nothing came.
    bool Pump(int milliseconds)
    {
        std::array<pollfd, 2> ready{pollfd{outputRead_ ? output_ : -1, POLLIN, 0}, pollfd{error_, POLLIN, 0}};
        if (ready[0].fd < 0 && ready[1].fd < 0) {
            if (milliseconds > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return false;
        }
        if (poll(ready.data(), ready.size(), milliseconds) <= 0)
            return false;
        bool any = false;
        for (std::size_t index = 0; index < ready.size(); ++index) {
            if ((ready[index].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            std::array<char, 4096> buffer{};
            const ssize_t count = read(ready[index].fd, buffer.data(), buffer.size());
            if (count > 0) {
                (index == 0 ? outputText_ : errorText_).append(buffer.data(), static_cast<std::size_t>(count));
                any = true;
            } else {
                close(ready[index].fd);
                (index == 0 ? output_ : error_) = -1;
            }
        }
        return any;
    }

    bool Reaped()
    {
        if (status_)
            return true;
        int status = 0;
        if (child_ > 0 && waitpid(child_, &status, WNOHANG) == child_)
            status_ = status;
        return status_.has_value();
    }

    pid_t child_ = -1;
    bool inputGiven_ = true;
    int output_ = -1;
    bool outputRead_ = false;
    int error_ = -1;
    std::optional<int> status_;
    std::string outputText_;
    std::string errorText_;
};

}  // namespace e2e

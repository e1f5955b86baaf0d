// The real program killed outright (SIGKILL) at every system call of a run,
// entering it and leaving it, with its answers on standard input. Whatever
// the moment, CONFIG.DAT is missing or holds its whole record, @MONITOR.DAT
// is missing or holds its one byte, and the next run asks again or uses them.
//
// The run is stopped with ptrace as it enters each system call: call k of one
// run is the same point as call k of the next, so every point is tried in
// turn, from the first call after exec until the run ends by itself. Between
// two calls the program changes nothing outside itself, so a kill as a call
// is entered stands for every moment since the call before.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/scratch_directory.h"
#include "testing/settings_record.h"

namespace {

using platform::testing::ScratchDirectory;

constexpr const char* Disabled = " RTTY Output mode disabled\n";
// Answers as a script types them: ENTER at the monitor question, then port 0
// (a demonstration run), model 535 and the GMT hour 12.
constexpr const char* MonitorAnswer = "\n";
constexpr const char* InterviewAnswers = "0\n535\n12\n";
const std::string MonitorByte = "\r";
constexpr int GmtHourAnswered = 12;
// No run of the program comes near this many calls; more means it hangs.
constexpr int MostCalls = 100'000;

int UtcHour()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return parts.tm_hour;
}

std::string RecordAt(int hour)
{
    return platform::testing::SettingsRecord(0, 535, 0, static_cast<std::int8_t>(GmtHourAnswered - hour));
}

// A traced run also tells a sanitized build not to look for leaks at its
// end, which it cannot do under ptrace; untraced runs look as always.
std::vector<std::string> Environment(bool traced)
{
    std::vector<std::string> environment = {"TZ=UTC0", "LANG=C.UTF-8", "RTTYOFF_COM1=/dev/rttyoff-test-no-com1",
                                            "RTTYOFF_COM2=/dev/rttyoff-test-no-com2"};
    if (traced)
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    return environment;
}

struct TracedRun {
    bool killed = false;  // killed at the call asked for
    int exitCode = -1;    // when it ended by itself
    int calls = 0;        // system calls entered
    long killedIn = -1;   // the system call it was about to make
    std::string output;
    std::string errors;
};

// The number of the system call being entered, or nothing at its exit.
std::optional<long> SystemCallEntered(pid_t child)
{
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY)
        return std::nullopt;
    return static_cast<long>(info.entry.nr);
}

std::string ReadAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    lseek(descriptor, 0, SEEK_SET);
    for (ssize_t count; (count = read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

// Runs the binary in `directory` with `input` on standard input; traced, and
// killed as it enters system call `killAt`, unless that is 0.
TracedRun RunTraced(const std::filesystem::path& directory, const std::string& input, int killAt)
{
    TracedRun run;
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return run;
    const int out = memfd_create("rttyoff-output", MFD_CLOEXEC);
    const int err = memfd_create("rttyoff-errors", MFD_CLOEXEC);
    const bool traced = killAt != 0;
    std::vector<std::string> environment = Environment(traced);
    std::vector<char*> variables;
    for (std::string& variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);
    char* arguments[] = {const_cast<char*>(RTTYOFF_BINARY), nullptr};

    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (chdir(directory.c_str()) != 0 || (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0))
            _exit(126);
        execve(RTTYOFF_BINARY, arguments, variables.data());
        _exit(127);
    }
    close(in[0]);
    // The whole script fits in the pipe; its end is the end of the input.
    [[maybe_unused]] const ssize_t written = write(in[1], input.data(), input.size());
    close(in[1]);

    int status = 0;
    waitpid(child, &status, 0);  // stopped at the exec, or ended when untraced
    if (traced)
        ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int deliver = 0;
    while (traced && run.calls < MostCalls) {
        ptrace(PTRACE_SYSCALL, child, nullptr, deliver);
        deliver = 0;
        if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
            break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status);
            continue;
        }
        const std::optional<long> entered = SystemCallEntered(child);
        if (!entered)
            continue;
        if (++run.calls == killAt) {
            run.killedIn = *entered;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.killed = true;
            break;
        }
    }
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.output = ReadAll(out);
    run.errors = ReadAll(err);
    close(out);
    close(err);
    return run;
}

// Every entry of the directory with what it holds.
using DirectoryState = std::map<std::string, std::string>;

DirectoryState StateOf(const ScratchDirectory& directory)
{
    DirectoryState state;
    for (const std::string& entry : directory.Entries())
        state[entry] = directory.ReadFile(entry);
    return state;
}

void Restore(const ScratchDirectory& directory, const DirectoryState& state)
{
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
        std::filesystem::remove_all(entry.path());
    for (const auto& [name, bytes] : state)
        directory.WriteFile(name, bytes);
}

// What a killed run may leave. A staged file has a hidden name only where the
// file system keeps no unnamed files; one left behind is allowed and counted.
bool IsHiddenStagingName(const std::string& entry)
{
    for (const std::string name : {"CONFIG.DAT", "@MONITOR.DAT"}) {
        const std::string prefix = "." + name + ".";
        if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix))
            return true;
    }
    return false;
}

std::string SystemCallName(long number)
{
    static const std::map<long, std::string> names = {
        {SYS_openat, "openat"},
        {SYS_read, "read"},
        {SYS_write, "write"},
        {SYS_close, "close"},
        {SYS_fsync, "fsync"},
        {SYS_linkat, "linkat"},
        {SYS_renameat2, "renameat2"},
        {SYS_ftruncate, "ftruncate"},
        {SYS_getdents64, "getdents64"},
        {SYS_newfstatat, "newfstatat"},
        {SYS_fcntl, "fcntl"},
        {SYS_ppoll, "ppoll"},
        {SYS_exit_group, "exit_group"},
    };
    const auto found = names.find(number);
    return found == names.end() ? "other" : found->second;
}

struct KillScenario {
    const char* name;
    DirectoryState before;
};

void PrintTo(const KillScenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

std::string ScenarioName(const ::testing::TestParamInfo<KillScenario>& info)
{
    return info.param.name;
}

class KilledRunTest : public ::testing::TestWithParam<KillScenario> {
protected:
    void SetUp() override
    {
        if (RunTraced(directory.Path(), "", 1).calls != 1)
            GTEST_SKIP() << "the test may not trace the program here";
    }

    ScratchDirectory directory;
};

TEST_P(KilledRunTest, AtEverySystemCallTheFilesAreWholeOrMissingAndTheNextRunCopes)
{
    const KillScenario& scenario = GetParam();
    const std::string input = (scenario.before.contains("@MONITOR.DAT") ? "" : std::string(MonitorAnswer)) +
                              (scenario.before.contains("CONFIG.DAT") ? "" : std::string(InterviewAnswers));
    const int firstHour = UtcHour();

    std::map<DirectoryState, int> outcomes;
    std::map<std::string, int> killsBySystemCall;
    int killPoints = 0;
    int hiddenLeftovers = 0;
    for (int killAt = 1;; ++killAt) {
        Restore(directory, scenario.before);
        const TracedRun run = RunTraced(directory.Path(), input, killAt);
        if (!run.killed) {
            ASSERT_EQ(run.exitCode, 0) << "a run that was not killed\n" << run.errors;
            break;
        }
        ++killPoints;
        ++killsBySystemCall[SystemCallName(run.killedIn)];
        const int lastHour = UtcHour();
        const DirectoryState after = StateOf(directory);
        for (const auto& [name, bytes] : after) {
            SCOPED_TRACE("killed at call " + std::to_string(killAt) + " in " + SystemCallName(run.killedIn));
            if (name == "CONFIG.DAT") {
                if (scenario.before.contains(name)) {
                    EXPECT_EQ(bytes, scenario.before.at(name));
                } else {
                    EXPECT_TRUE(bytes == RecordAt(firstHour) || bytes == RecordAt(lastHour))
                        << "CONFIG.DAT of " << bytes.size() << " bytes";
                }
            } else if (name == "@MONITOR.DAT") {
                EXPECT_EQ(bytes, scenario.before.contains(name) ? scenario.before.at(name) : MonitorByte);
            } else {
                EXPECT_TRUE(IsHiddenStagingName(name)) << name;
                ++hiddenLeftovers;
            }
        }
        ++outcomes[after];
        if (HasFailure())
            break;
    }

    // Each distinct state a kill left, taken up by the next run: it asks only
    // for what is missing, and it ends as a run should.
    for (const auto& [state, count] : outcomes) {
        Restore(directory, state);
        const std::string nextInput = (state.contains("@MONITOR.DAT") ? "" : std::string(MonitorAnswer)) +
                                      (state.contains("CONFIG.DAT") ? "" : std::string(InterviewAnswers));
        const int hour = UtcHour();
        const TracedRun next = RunTraced(directory.Path(), nextInput, 0);
        SCOPED_TRACE(std::to_string(state.size()) + " entries left by " + std::to_string(count) + " kills");
        EXPECT_EQ(next.exitCode, 0) << next.errors;
        EXPECT_EQ(next.output, Disabled) << next.errors;
        const DirectoryState afterNext = StateOf(directory);
        ASSERT_TRUE(afterNext.contains("CONFIG.DAT"));
        ASSERT_TRUE(afterNext.contains("@MONITOR.DAT"));
        if (state.contains("CONFIG.DAT")) {
            EXPECT_EQ(afterNext.at("CONFIG.DAT"), state.at("CONFIG.DAT"));
        } else {
            EXPECT_TRUE(afterNext.at("CONFIG.DAT") == RecordAt(hour) ||
                        afterNext.at("CONFIG.DAT") == RecordAt(UtcHour()));
        }
        EXPECT_EQ(afterNext.at("@MONITOR.DAT"), state.contains("@MONITOR.DAT") ? state.at("@MONITOR.DAT") : MonitorByte);
    }

    // The figures of this sweep.
    std::cout << "[ figures  ] " << scenario.name << ": " << killPoints << " kill points, "
              << outcomes.size() << " distinct outcomes, " << hiddenLeftovers << " hidden leftovers; kills by call:";
    for (const auto& [call, count] : killsBySystemCall)
        std::cout << ' ' << call << '=' << count;
    std::cout << "; outcomes:";
    for (const auto& [state, count] : outcomes) {
        std::cout << " {";
        for (const auto& [name, bytes] : state)
            std::cout << name << ':' << bytes.size() << ' ';
        std::cout << "}=" << count;
    }
    std::cout << '\n';
    RecordProperty("kill_points", killPoints);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KilledRunTest,
    ::testing::Values(KillScenario{"FirstRun", {}},
                      KillScenario{"MonitorChosenSettingsMissing", {{"@MONITOR.DAT", "C"}}},
                      KillScenario{"BothFilesThere", {{"@MONITOR.DAT", "C"}, {"CONFIG.DAT", RecordAt(0)}}}),
    ScenarioName);

}  // namespace

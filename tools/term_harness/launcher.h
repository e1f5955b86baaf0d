#pragma once

// RTTYOFF_TEST_LAUNCHER in the test's own environment: a command, its words
// separated by spaces, that every program a test starts runs under (a memory
// checker, say). Header-only, so that tests that start no terminal can ask too.

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace term_harness {

// A command name without a slash, as a shell would find it; exec needs the path.
inline std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (name.find('/') != std::string::npos || path == nullptr)
        return name;
    std::istringstream directories(path);
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;  // exec fails and says so
}

// The launcher's words, the first one as a path, to go before the program's
// own; empty when the variable is unset.
inline std::vector<std::string> Launcher()
{
    std::vector<std::string> words;
    const char* text = std::getenv("RTTYOFF_TEST_LAUNCHER");
    std::istringstream stream(text != nullptr ? text : "");
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (!words.empty())
        words.front() = FindOnPath(words.front());
    return words;
}

// What a child process needs to exec `command` (its first word the path to
// exec) with exactly `environment`, made before the fork so that only
// async-signal-safe calls follow it.
struct ExecPlan {
    std::vector<std::string> strings;
    std::vector<char*> argv;  // ends with nullptr; argv[0] is the path to exec
    std::vector<char*> envp;  // ends with nullptr
};

inline ExecPlan PlanExec(std::vector<std::string> command, const std::vector<std::string>& environment)
{
    ExecPlan plan;
    plan.strings = std::move(command);
    const std::size_t argumentCount = plan.strings.size();
    plan.strings.insert(plan.strings.end(), environment.begin(), environment.end());
    for (std::size_t index = 0; index < plan.strings.size(); ++index)
        (index < argumentCount ? plan.argv : plan.envp).push_back(plan.strings[index].data());
    plan.argv.push_back(nullptr);
    plan.envp.push_back(nullptr);
    return plan;
}

// The program under the launcher, whose words go before the program's own.
inline ExecPlan MakeExecPlan(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment)
{
    std::vector<std::string> command = Launcher();
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return PlanExec(std::move(command), environment);
}

// A program under a launcher may run many times slower than alone.
inline bool UnderLauncher()
{
    return !Launcher().empty();
}

}  // namespace term_harness

#pragma once

// A program run for measurement in a pseudo-terminal of its own, as from a
// login shell. Every byte it writes to the terminal is kept (and shown to a
// libvterm screen, so a figure can check what the bytes drew); its start is
// stamped just before the fork and its end when the kernel reports the exit,
// with the CPU time it and its children used. On request it is stopped at its
// exit to read its peak resident memory: the figure getrusage gives also
// holds the forking parent's memory from before the exec.

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>
#include <vterm.h>

#include "bench/host_time.h"

namespace bench {

struct Launch {
    std::vector<std::string> arguments;    // the first is the program's path
    std::vector<std::string> environment;  // "NAME=value", nothing inherited
    std::string directory;
    bool measurePeakMemory = false;
};

struct Ending {
    int exitCode = -1;
    Microseconds startedAt = 0;
    Microseconds endedAt = 0;
    Microseconds cpu = 0;                 // user plus system
    long peakResidentKibibytes = -1;      // with measurePeakMemory only
    Microseconds WallTime() const { return endedAt - startedAt; }
};

class PtyProgram {
public:
    explicit PtyProgram(const Launch& launch);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    Microseconds StartedAt() const { return startedAt_; }

    // Bytes as the terminal would send them for typed keys.
    void Type(std::string_view bytes);
    // Takes output until `condition` holds; false after `timeout`.
    bool TakeOutputUntil(const std::function<bool()>& condition, Microseconds timeout);
    // Takes output until none has come for `quiet`: the program waits for a key.
    void TakeOutputUntilQuiet(Microseconds quiet, Microseconds timeout);
    std::size_t OutputSize() const { return output_.size(); }
    // Row `row` (1-based) as the terminal shows it, without trailing blanks.
    std::string RowText(int row) const;

    // Takes output until the program has ended; throws after `timeout`.
    Ending WaitForEnd(Microseconds timeout);
    const std::string& StandardError() const { return standardError_; }

private:
    void TakeAvailable();
    void Wait(Microseconds timeout);
    bool CollectTracedEnd();

    pid_t child_ = -1;
    int master_ = -1;
    int errorPipe_ = -1;
    int exitDescriptor_ = -1;  // pidfd: readable once the program has ended
    bool traced_ = false;
    Microseconds startedAt_ = 0;
    std::string output_;
    std::string standardError_;
    VTerm* terminal_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool ended_ = false;
    Ending ending_;
};

}  // namespace bench

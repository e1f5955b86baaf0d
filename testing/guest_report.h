#pragma once

// The report a guest sends the host before it powers off
// (tests/vm/in-guest/report.sh): named sections of bytes, "end" last. Also
// how the host reads the sections a run of rttyoff leaves there.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vm {

class GuestReport {
public:
    // Reads the report from `file`; a report cut short is kept as far as it came.
    static GuestReport Read(const std::string& file);

    // Whether the report arrived whole.
    bool Complete() const { return complete_; }
    bool Has(const std::string& name) const { return sections_.contains(name); }
    // A section's bytes, empty when there is none.
    std::string Section(const std::string& name) const;
    // Every section's name, and the guest's own account of the case, for failure messages.
    std::string Describe() const;

private:
    std::map<std::string, std::string> sections_;
    bool complete_ = false;
};

// What timed-run found of one run of the program (section RUN.timing).
struct TimedRun {
    std::optional<int> exitCode;  // when it ended by itself
    std::optional<int> signal;    // when a signal ended it
    std::chrono::microseconds wall{0};
    std::optional<std::chrono::microseconds> bytesTaken;  // the bytes before the pause were taken
    std::optional<std::chrono::microseconds> signalSent;
};
std::optional<TimedRun> ParseTimedRun(const std::string& text);

// The console's screen as /dev/vcs1 gives it, one row a line without
// trailing blanks, the blank rows at the bottom left out.
std::vector<std::string> ScreenRows(const std::string& screen, std::size_t columns = 80);
// The rows that hold text, in order.
std::vector<std::string> TextRows(const std::vector<std::string>& rows);

}  // namespace vm

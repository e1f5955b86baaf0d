/*
 * Splits a guest's report into named byte sections and turns the text of single sections into
 * values a test can compare. Read fills the report, and Section and Describe then look things up
 * in it. ParseTimedRun and ScreenRows take plain strings, so a section's bytes can go straight to
 * them, and TextRows narrows the rows further. A malformed report shows as an incomplete one, a
 * timing without its needed keys as nullopt.
 */
#include "testing/guest_report.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace vm {

GuestReport GuestReport::Read(const std::string& file)
{
    std::ifstream stream(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    GuestReport report;
    std::size_t at = 0;
    // "== NAME SIZE\n", SIZE bytes, "\n".
    while (at < text.size()) {
        const auto headerEnd = text.find('\n', at);
        if (headerEnd == std::string::npos || text.compare(at, 3, "== ") != 0)
            break;
        std::istringstream header(text.substr(at + 3, headerEnd - at - 3));
        std::string name;
        std::size_t size = 0;
        if (!(header >> name >> size))
            break;
        const std::size_t start = headerEnd + 1;
        // The extra byte is the newline after the section. "== a 3\n" puts start at 7, so the text
        // must hold 11 bytes and the next header is sought at 11. A section cut off inside is
        // dropped whole.
        if (start + size + 1 > text.size())
            break;
        // Not stored as a section, so Has("end") stays false.
        if (name == "end") {
            report.complete_ = true;
            break;
        }
        report.sections_[name] = text.substr(start, size);
        at = start + size + 1;
    }
    return report;
}

std::string GuestReport::Section(const std::string& name) const
{
    const auto section = sections_.find(name);
    return section == sections_.end() ? std::string() : section->second;
}

std::string GuestReport::Describe() const
{
    std::string text = complete_ ? "the guest's report (whole):" : "the guest's report (cut short):";
    for (const auto& [name, bytes] : sections_)
        text += " " + name;
    text += "\nthe case's own log:\n" + Section("case.log") + "the case's status: " + Section("case.status");
    return text;
}

std::optional<TimedRun> ParseTimedRun(const std::string& text)
{
    TimedRun run;
    bool wall = false;
    std::istringstream lines(text);
    std::string key;
    long value = 0;
    // Stops at the first pair that is not a word and a number; what came before it stands, and
    // unknown keys are passed over.
    while (lines >> key >> value) {
        if (key == "exit") {
            run.exitCode = static_cast<int>(value);
        } else if (key == "signal") {
            run.signal = static_cast<int>(value);
        } else if (key == "wall_us") {
            run.wall = std::chrono::microseconds(value);
            wall = true;
        } else if (key == "bytes_taken_us") {
            run.bytesTaken = std::chrono::microseconds(value);
        } else if (key == "signal_sent_us") {
            run.signalSent = std::chrono::microseconds(value);
        }
    }
    // A flag tells a missing wall time from a measured zero, since run.wall starts at zero.
    if (!wall || (!run.exitCode && !run.signal))
        return std::nullopt;
    return run;
}

std::vector<std::string> ScreenRows(const std::string& screen, std::size_t columns)
{
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < screen.size(); at += columns) {
        std::string row = screen.substr(at, columns);
        // In a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    // Blank rows between others stay, so an index is still the row on the screen.
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

std::vector<std::string> TextRows(const std::vector<std::string>& rows)
{
    std::vector<std::string> text;
    for (const std::string& row : rows) {
        if (!row.empty())
            text.push_back(row);
    }
    return text;
}

}  // namespace vm

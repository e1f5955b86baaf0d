#pragma once

// What happened in a directory while the program ran, as the kernel reports
// it through inotify: every file opened, read, written, created, renamed or
// removed there, by name. A program that only reads leaves opens, reads and
// closes without writing; one that opened a file for writing leaves a close
// after writing, even when it wrote nothing.

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct DirectoryEvent {
    std::string name;  // empty for the directory itself
    std::uint32_t mask;
};

class DirectoryWatch {
public:
    explicit DirectoryWatch(const std::string& directory)
    {
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_ >= 0 && inotify_add_watch(watch_, directory.c_str(), IN_ALL_EVENTS) < 0) {
            close(watch_);
            watch_ = -1;
        }
    }
    ~DirectoryWatch()
    {
        if (watch_ >= 0)
            close(watch_);
    }
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    bool Watching() const { return watch_ >= 0; }

    // The events since the last call; the program has ended by then.
    std::vector<DirectoryEvent> Events()
    {
        std::vector<DirectoryEvent> events;
        alignas(inotify_event) std::array<char, 16384> buffer{};
        for (;;) {
            const ssize_t length = read(watch_, buffer.data(), buffer.size());
            if (length <= 0)
                return events;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                events.push_back({event->len > 0 ? std::string(event->name) : std::string(), event->mask});
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // The events that change something or tell of a file opened for
    // writing: anything but opening, reading and closing unwritten.
    std::vector<DirectoryEvent> Changes()
    {
        constexpr std::uint32_t Reading = IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE | IN_ISDIR;
        std::vector<DirectoryEvent> changes;
        for (const DirectoryEvent& event : Events()) {
            if ((event.mask & ~Reading) != 0)
                changes.push_back(event);
        }
        return changes;
    }

private:
    int watch_ = -1;
};

inline std::string Describe(const std::vector<DirectoryEvent>& events)
{
    std::string text;
    for (const DirectoryEvent& event : events)
        text += "[" + (event.name.empty() ? std::string(".") : event.name) + " " + std::to_string(event.mask) + "] ";
    return text;
}

}  // namespace e2e

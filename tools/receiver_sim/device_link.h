#pragma once

// A symbolic link to the receiver's device, so that the program is wired to
// the same name run after run while the pseudo-terminal behind it has a new
// number each time the receiver starts.

#include <string>
#include <sys/types.h>

namespace receiver_sim {

// $XDG_RUNTIME_DIR/rttyoff-receiver, or /tmp/rttyoff-receiver-<uid> without it.
std::string DefaultLinkPath();

class DeviceLink {
public:
    DeviceLink() = default;
    ~DeviceLink() { Remove(); }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Makes `path` a link to `device`. A symbolic link already there (left
    // by a receiver that was killed, say) is replaced in one step; anything
    // else is left as it is and refused. Empty on success, otherwise why not.
    std::string Make(const std::string& path, const std::string& device);
    // Points the link at another device, in one step.
    std::string Repoint(const std::string& device);
    // Removes the link if it is still the one made here, pointing where it
    // was pointed; a link or file that someone put in its place stays.
    // False when something else was found there.
    bool Remove();

    const std::string& Path() const { return path_; }

private:
    std::string Place(const std::string& device);
    bool StillOurs() const;

    std::string path_;
    std::string device_;
    dev_t fileSystem_ = 0;
    ino_t node_ = 0;
    bool made_ = false;
};

}  // namespace receiver_sim

#include "tools/receiver_sim/device_link.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace receiver_sim {
namespace {

std::string Reason(int error)
{
    return std::strerror(error);
}

std::string LinkTarget(const std::string& path)
{
    std::array<char, 4096> target{};
    const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
    return length < 0 ? std::string() : std::string(target.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string DefaultLinkPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/rttyoff-receiver";
    // Named for the user, so that users of one machine do not meet in /tmp;
    // the sticky bit there keeps another user from replacing it.
    return "/tmp/rttyoff-receiver-" + std::to_string(getuid());
}

std::string DeviceLink::Make(const std::string& path, const std::string& device)
{
    path_ = path;
    return Place(device);
}

std::string DeviceLink::Repoint(const std::string& device)
{
    if (made_ && !StillOurs())
        return "it is no longer the receiver's link";
    return Place(device);
}

std::string DeviceLink::Place(const std::string& device)
{
    struct stat found {};
    if (lstat(path_.c_str(), &found) == 0) {
        if (!S_ISLNK(found.st_mode))
            return "it exists and is not a symbolic link";
        // A new link under a name of its own, then renamed over the old one:
        // the path never stands empty or half made.
        std::string fresh;
        for (int attempt = 0; fresh.empty(); ++attempt) {
            fresh = path_ + ".new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
            if (symlink(device.c_str(), fresh.c_str()) == 0)
                break;
            const int error = errno;
            fresh.clear();
            if (error != EEXIST || attempt > 100)
                return Reason(error);
        }
        if (rename(fresh.c_str(), path_.c_str()) != 0) {
            const int error = errno;
            unlink(fresh.c_str());
            return Reason(error);
        }
    } else if (errno != ENOENT) {
        return Reason(errno);
    } else if (symlink(device.c_str(), path_.c_str()) != 0) {
        // Also when something took the name since the look: it is not replaced.
        return errno == EEXIST ? "it exists and is not ours" : Reason(errno);
    }
    struct stat made {};
    if (lstat(path_.c_str(), &made) != 0)
        return Reason(errno);
    device_ = device;
    fileSystem_ = made.st_dev;
    node_ = made.st_ino;
    made_ = true;
    return {};
}

bool DeviceLink::StillOurs() const
{
    struct stat found {};
    return lstat(path_.c_str(), &found) == 0 && S_ISLNK(found.st_mode) && found.st_dev == fileSystem_ &&
           found.st_ino == node_ && LinkTarget(path_) == device_;
}

bool DeviceLink::Remove()
{
    if (!made_)
        return true;
    made_ = false;
    struct stat found {};
    if (lstat(path_.c_str(), &found) != 0)
        return true;  // gone already
    if (!StillOurs())
        return false;
    return unlink(path_.c_str()) == 0 || errno == ENOENT;
}

}  // namespace receiver_sim

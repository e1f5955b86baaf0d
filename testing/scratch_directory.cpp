/*
 * Makes a uniquely named temporary directory, moves the process into it, and undoes both on
 * destruction. The current directory belongs to the whole process, so nested objects must be
 * destroyed in reverse order. Two free functions isolate mounts and run code in a child, and can
 * be combined by entering the namespace inside the child's body.
 */
#include "testing/scratch_directory.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace platform::testing {

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rttyoff-files-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // Leaves the directory before deleting it; the error code keeps the destructor from throwing.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::WriteFile(const std::string& name, std::string_view bytes, mode_t mode) const
{
    const std::filesystem::path file = path_ / name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
    }
    // Set after the stream has closed, so a mode such as 0444 does not hinder the writing, and the
    // umask does not alter it.
    chmod(file.c_str(), mode);
}

std::string ScratchDirectory::ReadFile(const std::string& name) const
{
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ScratchDirectory::MakeDirectory(const std::string& name) const
{
    std::filesystem::create_directories(path_ / name);
}

void ScratchDirectory::MakeSymlink(const std::string& name, const std::string& target) const
{
    std::filesystem::create_symlink(target, path_ / name);
}

std::vector<std::string> ScratchDirectory::Entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
        names.push_back(entry.path().lexically_relative(path_).string());
    std::ranges::sort(names);
    return names;
}

namespace {

bool WriteProcFile(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    // Flushing here makes a write the kernel refuses show up in the result.
    return static_cast<bool>(out.flush());
}

}  // namespace

bool EnterPrivateMountNamespace()
{
    if (unshare(CLONE_NEWNS) != 0) {
        // Read before unshare, because inside a new user namespace the ids are unmapped until the
        // maps are written.
        const uid_t user = getuid();
        const gid_t group = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The kernel wants setgroups denied before an unprivileged process may write gid_map. User
        // 1000 gives the map "0 1000 1": root inside, 1000 outside, one id.
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1"))
            return false;
    }
    // Without this, mounts under a shared root would still propagate to the original namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int RunInChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == -1)
        return -1;
    if (child == 0)
        _exit(body());
    int status = 0;
    while (waitpid(child, &status, 0) == -1) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform::testing

#pragma once

// Test support: a fresh directory that is the current directory for the
// lifetime of the object, removed afterwards with everything in it.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Paths are relative to the scratch directory.
    void WriteFile(const std::string& name, std::string_view bytes, mode_t mode = 0644) const;
    std::string ReadFile(const std::string& name) const;
    void MakeDirectory(const std::string& name) const;
    void MakeSymlink(const std::string& name, const std::string& target) const;

    // Every file and directory below the scratch directory, as relative
    // paths, sorted.
    std::vector<std::string> Entries() const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Makes the mounts of this process its own, so that what it mounts next is
// seen by it and its children only; a user namespace of its own where the
// process may not do that directly. Call it while the process has one
// thread. False where the machine allows neither.
bool EnterPrivateMountNamespace();

// Runs `body` in a forked child and returns its exit status (-1 when it did
// not exit normally). For what must not touch the test process itself.
int RunInChild(const std::function<int()>& body);

}  // namespace platform::testing

/*
 * Builds the scratch directory from the temporary path and a number made of uptime and process id,
 * enters it, and on destruction goes back and deletes it. Files may have been made read-only on
 * the way, so cleanup lifts attributes before removal. The namespace and child-process functions
 * report failure at once, which lets callers shared with other platforms compile and detect that
 * the feature is absent.
 */
#include "testing/scratch_directory.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

// The scratch directory on Windows. A file written without the owner's
// write bit gets the read-only attribute, which is what DOS and Windows
// know of permissions. There are neither mount namespaces nor forks.

namespace platform::testing {
namespace {

constexpr int NameAttempts = 100;
constexpr mode_t OwnerWrite = 0200;

}  // namespace

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path())
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process id fills the upper half, so processes starting at the same tick get different
    // names. Process 5 at tick 1000 starts with 21474837480, and the next attempt uses
    // 21474837481.
    const unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::filesystem::path candidate = base / ("rttyoff-files-" + std::to_string(seed + static_cast<unsigned>(attempt)));
        std::error_code error;
        // Returns false for a directory that already exists, so one left by another run is not
        // adopted and the next number is tried.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            std::filesystem::current_path(path_);
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory in " + base.string());
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    // Windows can refuse to delete a read-only file, so attributes are reset first, after the
    // process has left the directory.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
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
    // 0644 & 0200 is nonzero and leaves the file writable; 0444 & 0200 is 0 and makes it
    // read-only. This follows the closing of the stream, since a read-only file cannot be opened
    // for writing.
    if ((mode & OwnerWrite) == 0)
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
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
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        // Forward slashes, so a test can expect "sub/a.txt" on either platform; converting before
        // the sort keeps the order consistent too.
        std::string relative = entry.path().lexically_relative(path_).generic_string();
        names.push_back(relative);
    }
    std::ranges::sort(names);
    return names;
}

bool EnterPrivateMountNamespace()
{
    return false;
}

// The body is not called; -1 is also what a child that ended abnormally would give.
int RunInChild(const std::function<int()>&)
{
    return -1;
}

}  // namespace platform::testing

#include "platform/host/posix/staged_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/all_or_none.h"
#include "platform/host/host_errors.h"
#include "platform/runtime/io_codes.h"

namespace platform::posix {
namespace {

constexpr mode_t NewFileMode = 0666;  // narrowed by the umask
constexpr mode_t PermissionBits = 0777;
constexpr mode_t AnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

constexpr std::string_view HiddenNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t HiddenNameRandomLength = 6;
// Hidden names are random; so many taken in a row means something else is wrong.
constexpr int HiddenNameAttempts = 100;

struct Staging {
    std::string path;        // the name it is to have
    std::string hiddenPath;  // its own name until then, when it has one
    bool replaces = false;   // another file had the name when it was made
    bool inPlace = false;    // the file that has the name, its new bytes held
    bool cutShort = false;   // a write failed or came out short
    std::string held;        // in place: the bytes to store at the close
};

// Made with the first staged file, so that a run that creates nothing
// allocates nothing for it. Handles in other modules' static storage close
// at the exit, possibly after this file's statics are gone: it is never
// destroyed.
std::map<int, Staging>* stagingTable = nullptr;

std::map<int, Staging>& Stagings()
{
    if (stagingTable == nullptr)
        stagingTable = new std::map<int, Staging>;
    return *stagingTable;
}

struct PathParts {
    std::string directory;
    std::string name;
};

PathParts Split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

int CreateFlags(HostAccess access)
{
    return (access == HostAccess::Write ? O_WRONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY;
}

// The path by which the host links a file that has no name yet.
std::string DescriptorPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// O_TMPFILE is missing: the file system has no unnamed files (EOPNOTSUPP,
// or EINVAL from some), or the kernel took the flag for O_DIRECTORY (EISDIR).
bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::string HiddenPath(const PathParts& parts)
{
    std::array<unsigned char, HiddenNameRandomLength> random{};
    if (getrandom(random.data(), random.size(), GRND_NONBLOCK) != static_cast<ssize_t>(random.size())) {
        // Without the kernel's random bytes, the process, the clock and a count.
        static unsigned long count = 0;
        unsigned long mixed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                              static_cast<unsigned long>(std::time(nullptr)) ^ ++count * 40503UL;
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(mixed);
            mixed = mixed / HiddenNameLetters.size() + mixed * 31;
        }
    }
    std::string hidden = parts.directory + "/." + parts.name + ".";
    for (unsigned char byte : random)
        hidden += HiddenNameLetters[byte % HiddenNameLetters.size()];
    return hidden;
}

int OpenUnnamed(const PathParts& parts, HostAccess access, mode_t mode)
{
    const int descriptor = open(parts.directory.c_str(), O_TMPFILE | CreateFlags(access), mode);
    if (descriptor == -1)
        return -1;
    // Naming it later goes through /proc; without /proc it could never be named.
    struct stat link {};
    if (lstat(DescriptorPath(descriptor).c_str(), &link) != 0) {
        close(descriptor);
        errno = EOPNOTSUPP;
        return -1;
    }
    return descriptor;
}

// Tries hidden names beside the file until `make` takes one (returns true)
// or fails otherwise than for a name taken: 0, or the host error.
template <typename Make>
int WithHiddenName(const PathParts& parts, std::string& hiddenPath, Make make)
{
    for (int attempt = 0; attempt < HiddenNameAttempts; ++attempt) {
        hiddenPath = HiddenPath(parts);
        if (make(hiddenPath))
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int OpenHidden(const PathParts& parts, HostAccess access, mode_t mode, std::string& hiddenPath)
{
    int descriptor = -1;
    errno = WithHiddenName(parts, hiddenPath, [&](const std::string& hidden) {
        descriptor = open(hidden.c_str(), CreateFlags(access) | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        return descriptor != -1;
    });
    return descriptor;
}

int Name(int descriptor, Staging& staging)
{
    const std::string unnamed = DescriptorPath(descriptor);
    const auto linkTo = [&unnamed](const std::string& path) {
        return linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (staging.hiddenPath.empty()) {
        // Straight to the name where no file had it (nor took it since);
        // otherwise to a hidden name first, to be renamed over that file.
        if (!staging.replaces) {
            if (linkTo(staging.path))
                return 0;
            if (errno != EEXIST)
                return errno;
        }
        if (const int error = WithHiddenName(Split(staging.path), staging.hiddenPath, linkTo); error != 0)
            return error;
    }
    if (rename(staging.hiddenPath.c_str(), staging.path.c_str()) != 0)
        return errno;
    staging.hiddenPath.clear();
    return 0;
}

int Sync(int descriptor)
{
    while (fsync(descriptor) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// So that the new name, too, survives a power cut. A directory that cannot
// be opened for this, or cannot be synced at all, keeps the name all the same.
int SyncDirectory(const std::string& directory)
{
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor == -1)
        return 0;
    int error = 0;
    if (fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    close(descriptor);
    return error;
}

int CloseDescriptor(int descriptor)
{
    // On Linux the descriptor is released even when close reports EINTR.
    if (close(descriptor) != 0 && errno != EINTR)
        return errno;
    return 0;
}

void ForgetHiddenName(const Staging& staging)
{
    if (!staging.hiddenPath.empty())
        unlink(staging.hiddenPath.c_str());
}

Staging TakeStaging(int descriptor)
{
    auto& stagings = Stagings();
    const auto found = stagings.find(descriptor);
    Staging staging = std::move(found->second);
    stagings.erase(found);
    return staging;
}

Staging* Find(int descriptor)
{
    if (stagingTable == nullptr)
        return nullptr;
    const auto found = stagingTable->find(descriptor);
    return found == stagingTable->end() ? nullptr : &found->second;
}

// Bytes moved at an offset; `moved` tells how far it got when a step failed.
struct Positioned {
    std::size_t moved = 0;
    int error = 0;
};

// Moves `size` bytes at `offset` with `transfer` (pread or pwrite), a piece
// at a time, EINTR retried. Moving nothing ends it: at the end of the file
// for a read; for a write it means no room (`stalled`).
template <typename Bytes, typename Transfer>
Positioned MoveAt(Transfer transfer, int descriptor, Bytes* bytes, std::size_t size, off_t offset, int stalled)
{
    Positioned done;
    while (done.moved < size) {
        const ssize_t count =
            transfer(descriptor, bytes + done.moved, size - done.moved, offset + static_cast<off_t>(done.moved));
        if (count > 0) {
            done.moved += static_cast<std::size_t>(count);
        } else if (count == 0) {
            done.error = stalled;
            break;
        } else if (errno != EINTR) {
            done.error = errno;
            break;
        }
    }
    return done;
}

Positioned WriteAt(int descriptor, const char* bytes, std::size_t size, off_t offset)
{
    return MoveAt(pwrite, descriptor, bytes, size, offset, ENOSPC);
}

Positioned ReadAt(int descriptor, char* bytes, std::size_t size, off_t offset)
{
    return MoveAt(pread, descriptor, bytes, size, offset, 0);
}

// The held bytes over the old ones, then the old file's tail cut off. The
// old bytes that are written over are read first: where a step fails, they
// are put back and the file is cut back to its old length, so that it keeps
// what it had. Putting them back takes no room the old file did not have.
// (A file that may only be written cannot be read for them.)
int RewriteInPlace(int descriptor, const std::string& bytes)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return errno;
    const auto oldSize = static_cast<std::size_t>(status.st_size);
    std::string old(std::min(bytes.size(), oldSize), '\0');
    const Positioned before = ReadAt(descriptor, old.data(), old.size(), 0);
    if (before.error != 0 && before.error != EBADF)
        return before.error;
    old.resize(before.moved);

    const Positioned written = WriteAt(descriptor, bytes.data(), bytes.size(), 0);
    int error = written.error;
    if (error == 0)
        error = Sync(descriptor);
    if (error == 0 && oldSize > bytes.size() && ftruncate(descriptor, static_cast<off_t>(bytes.size())) != 0)
        error = errno;
    if (error != 0) {
        WriteAt(descriptor, old.data(), std::min(written.moved, old.size()), 0);
        if (written.moved > oldSize) {
            [[maybe_unused]] const int cut = ftruncate(descriptor, static_cast<off_t>(oldSize));
        }
        return error;
    }
    return oldSize > bytes.size() ? Sync(descriptor) : 0;
}

int CommitInPlace(int descriptor, const Staging& staging)
{
    int error = staging.cutShort ? 0 : RewriteInPlace(descriptor, staging.held);
    if (const int closeError = CloseDescriptor(descriptor); error == 0)
        error = closeError;
    return error;
}

}  // namespace

HostOpening StageHostFile(const std::string& path, HostAccess access, const struct stat* replaced)
{
    const PathParts parts = Split(path);
    const mode_t mode = replaced != nullptr ? (replaced->st_mode & PermissionBits) : NewFileMode;
    Staging staging;
    staging.path = path;
    staging.replaces = replaced != nullptr;

    int descriptor = OpenUnnamed(parts, access, mode);
    if (descriptor == -1 && NoUnnamedFiles(errno))
        descriptor = OpenHidden(parts, access, mode, staging.hiddenPath);
    if (descriptor == -1)
        return HostOpening{-1, DosCodeForHostError(errno, HostStep::Open)};

    if (replaced != nullptr) {
        // The owner first: changing it may clear permission bits.
        [[maybe_unused]] const int owned = fchown(descriptor, replaced->st_uid, replaced->st_gid);
        fchmod(descriptor, mode);
    }
    // As any new file: one the umask leaves without a write bit is read-only.
    struct stat status {};
    const bool known = fstat(descriptor, &status) == 0;
    if (!known || (status.st_mode & AnyWriteBit) == 0) {
        const std::int16_t code = known ? IoAccessDenied : DosCodeForHostError(errno, HostStep::Open);
        close(descriptor);
        ForgetHiddenName(staging);
        return HostOpening{-1, code};
    }
    Stagings().emplace(descriptor, std::move(staging));
    return HostOpening{descriptor, 0};
}

HostOpening StageInPlace(int descriptor)
{
    Staging staging;
    staging.replaces = true;
    staging.inPlace = true;
    Stagings().emplace(descriptor, std::move(staging));
    return HostOpening{descriptor, 0};
}

bool IsStaged(int descriptor)
{
    return Find(descriptor) != nullptr;
}

bool HoldStagedBytes(int descriptor, const void* bytes, std::size_t size)
{
    Staging* const staging = Find(descriptor);
    if (staging == nullptr || !staging->inPlace)
        return false;
    staging->held.append(static_cast<const char*>(bytes), size);
    return true;
}

bool HoldsStagedBytes(int descriptor)
{
    const Staging* const staging = Find(descriptor);
    return staging != nullptr && staging->inPlace;
}

void MarkStagedFileShort(int descriptor)
{
    if (Staging* const staging = Find(descriptor); staging != nullptr)
        staging->cutShort = true;
}

int CommitStagedFile(int descriptor)
{
    Staging staging = TakeStaging(descriptor);
    if (staging.inPlace)
        return CommitInPlace(descriptor, staging);
    // Only a whole file, stored on the disk, takes the name.
    int error = 0;
    bool named = false;
    if (!staging.cutShort) {
        error = Sync(descriptor);
        if (error == 0) {
            error = Name(descriptor, staging);
            named = error == 0;
        }
    }
    ForgetHiddenName(staging);
    // Closed before the directory is opened, so that a process with no
    // descriptor to spare still gets its directory synced.
    if (const int closeError = CloseDescriptor(descriptor); error == 0)
        error = closeError;
    if (named) {
        if (const int directoryError = SyncDirectory(Split(staging.path).directory); error == 0)
            error = directoryError;
    }
    return error;
}

namespace {

// One file of a set committed together.
struct Member {
    int descriptor = -1;
    bool staged = false;
    Staging staging;
    std::string keptAside;  // the file the name had, under a hidden name
    std::string oldBytes;   // in place: what the file held
    bool named = false;
};

// The whole of what a file rewritten in place holds now.
int ReadWhole(int descriptor, std::string& bytes)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return errno;
    bytes.assign(static_cast<std::size_t>(status.st_size), '\0');
    const Positioned read = ReadAt(descriptor, bytes.data(), bytes.size(), 0);
    bytes.resize(read.moved);
    return read.error;
}

// Gets every member ready to take its name: whole, on the disk, under a
// hidden name, with the file its name has kept aside.
int Prepare(Member& member)
{
    Staging& staging = member.staging;
    if (staging.cutShort)
        return EIO;  // its write failed, and said so
    if (staging.inPlace)
        return ReadWhole(member.descriptor, member.oldBytes);
    if (const int error = Sync(member.descriptor); error != 0)
        return error;
    const PathParts parts = Split(staging.path);
    if (staging.hiddenPath.empty()) {
        const std::string unnamed = DescriptorPath(member.descriptor);
        const int error = WithHiddenName(parts, staging.hiddenPath, [&unnamed](const std::string& hidden) {
            return linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
        if (error != 0)
            return error;
    }
    if (!staging.replaces)
        return 0;
    const int error = WithHiddenName(parts, member.keptAside, [&staging](const std::string& hidden) {
        return link(staging.path.c_str(), hidden.c_str()) == 0;
    });
    if (error != 0)
        member.keptAside.clear();
    return error;
}

int GiveName(Member& member)
{
    if (member.staging.inPlace)
        return RewriteInPlace(member.descriptor, member.staging.held);
    if (rename(member.staging.hiddenPath.c_str(), member.staging.path.c_str()) != 0)
        return errno;
    member.staging.hiddenPath.clear();
    return 0;
}

// The name as it was before the set: its old file back, or no file.
void TakeNameBack(Member& member)
{
    if (member.staging.inPlace) {
        RewriteInPlace(member.descriptor, member.oldBytes);
    } else if (!member.keptAside.empty()) {
        if (rename(member.keptAside.c_str(), member.staging.path.c_str()) == 0)
            member.keptAside.clear();
    } else {
        unlink(member.staging.path.c_str());
    }
}

}  // namespace

int CommitStagedFilesTogether(std::span<const int> descriptors)
{
    std::vector<Member> members;
    for (const int descriptor : descriptors) {
        Member member;
        member.descriptor = descriptor;
        member.staged = IsStaged(descriptor);
        if (member.staged)
            member.staging = TakeStaging(descriptor);
        members.push_back(std::move(member));
    }
    int error = NameAllOrNone(std::span(members), [](const Member& member) { return member.staged; }, Prepare,
                              GiveName, TakeNameBack);
    const bool together = error == 0;
    std::vector<std::string> directories;
    for (Member& member : members) {
        if (member.staged) {
            ForgetHiddenName(member.staging);
            // The old file kept aside goes once the new one has the name, or
            // when its name never changed; one that could not be put back
            // stays under its hidden name rather than be lost.
            if (!member.keptAside.empty() && (together || !member.named))
                unlink(member.keptAside.c_str());
            if (!member.staging.inPlace)
                directories.push_back(Split(member.staging.path).directory);
        }
        if (const int closeError = CloseDescriptor(member.descriptor); error == 0)
            error = closeError;
    }
    // So that the new names, or the old ones put back, survive a power cut.
    for (const std::string& directory : directories) {
        if (const int directoryError = SyncDirectory(directory); error == 0)
            error = directoryError;
    }
    return error;
}

void DropStagedFile(int descriptor)
{
    const Staging staging = TakeStaging(descriptor);
    close(descriptor);
    ForgetHiddenName(staging);
}

}  // namespace platform::posix

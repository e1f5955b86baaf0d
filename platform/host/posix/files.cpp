#include "platform/host/host_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/dos_names.h"
#include "platform/host/host_errors.h"
#include "platform/host/posix/break_handlers.h"
#include "platform/host/posix/own_terminal.h"
#include "platform/host/posix/staged_file.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/io_codes.h"
#include "platform/runtime/runtime.h"

namespace platform {
namespace {

constexpr mode_t AnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// Non-blocking while opening, so that a FIFO or a device cannot hang the
// open. A regular file never makes a transfer wait, and is made blocking
// once admitted; a device can (a terminal nobody types on), so it stays
// non-blocking and its transfers wait in AwaitDevice, which a break ends.
constexpr int OpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int AccessFlags(HostAccess access)
{
    switch (access) {
    case HostAccess::Read:
        return O_RDONLY;
    case HostAccess::Write:
        return O_WRONLY;
    case HostAccess::ReadWrite:
        return O_RDWR;
    }
    return O_RDONLY;
}

bool Writes(HostAccess access)
{
    return access != HostAccess::Read;
}

// The descriptors open on regular files: a read of one that comes back
// short has met the end, and need not be asked again to say so.
std::bitset<1024> regularFiles;

void NoteRegular(int descriptor, bool regular)
{
    if (descriptor >= 0 && static_cast<std::size_t>(descriptor) < regularFiles.size())
        regularFiles[static_cast<std::size_t>(descriptor)] = regular;
}

bool Regular(int descriptor)
{
    return descriptor >= 0 && static_cast<std::size_t>(descriptor) < regularFiles.size() &&
           regularFiles[static_cast<std::size_t>(descriptor)];
}

HostOpening Refuse(int descriptor, std::int16_t code)
{
    close(descriptor);
    return HostOpening{-1, code};
}

HostOpening HostFailure(int hostError)
{
    return HostOpening{-1, DosCodeForHostError(hostError, HostStep::Open)};
}

// Said once for each name: the settings loader opens again at every retry.
void SayOwnTerminal(std::string_view name)
{
    static std::vector<std::string> named;
    if (std::find(named.begin(), named.end(), name) != named.end())
        return;
    named.emplace_back(name);
    DeferDiagnostic("rttyoff: " + std::string(name) + ": " + posix::OwnTerminalReason);
}

// Applies DOS's rules to a file the host has opened, named `name` for
// messages. The program's own terminal is refused as a file that cannot be
// read: the keys typed there would become its bytes.
HostOpening Admit(int descriptor, HostAccess access, std::string_view name)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return Refuse(descriptor, DosCodeForHostError(errno, HostStep::Open));
    const bool regular = S_ISREG(status.st_mode);
    if (!regular && !S_ISCHR(status.st_mode))
        return Refuse(descriptor, IoAccessDenied);
    if (!regular && posix::IsOwnTerminal(descriptor)) {
        SayOwnTerminal(name);
        return Refuse(descriptor, IoAccessDenied);
    }
    if (regular && Writes(access) && (status.st_mode & AnyWriteBit) == 0)
        return Refuse(descriptor, IoAccessDenied);
    // O_NONBLOCK, which keeps the open from waiting for a FIFO's writer,
    // changes nothing for a regular file's reads and writes: it stays.
    NoteRegular(descriptor, regular);
    return HostOpening{descriptor, 0};
}

// Waits until the device can take or give bytes, or a break ends the run.
// As the console's waits: the held break signals wake it, also one that
// came just before it.
void AwaitDevice(int descriptor, short events)
{
    if (!BreakPending()) {
        std::array<pollfd, 2> ready{pollfd{descriptor, events, 0}, pollfd{posix::BreakSignalDescriptor(), POLLIN, 0}};
        if (ppoll(ready.data(), ready.size(), nullptr, nullptr) > 0 && (ready[1].revents & POLLIN) != 0)
            posix::TakeSignals();
    }
    CheckBreak();
}

// A transfer call that did not move bytes: wait for the device, or act on a
// break that interrupted it. False when the call failed for good.
bool MayGoOn(int descriptor, short events)
{
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        AwaitDevice(descriptor, events);
        return true;
    }
    if (errno == EINTR) {
        CheckBreak();
        return true;
    }
    return false;
}

HostOpening OpenResolved(const std::string& path, HostAccess access, std::string_view name)
{
    const int descriptor = open(path.c_str(), AccessFlags(access) | OpenFlags);
    if (descriptor == -1)
        return HostFailure(errno);
    return Admit(descriptor, access, name);
}

}  // namespace

HostOpening OpenHostFile(std::string_view dosName, HostAccess access)
{
    // The name as written is most often the file's own spelling, which the
    // lookup without regard to case would find first: opened so first, and
    // looked up only where nothing has that spelling.
    if (!dosName.empty() && dosName.find('\0') == std::string_view::npos) {
        std::string written(dosName);
        std::replace(written.begin(), written.end(), '\\', '/');
        const HostOpening opening = OpenResolved(written, access, dosName);
        if (opening.code != IoFileNotFound && opening.code != IoPathNotFound)
            return opening;
    }
    std::string path;
    if (const std::int16_t code = ResolveDosName(dosName, path); code != 0)
        return HostOpening{-1, code};
    return OpenResolved(path, access, dosName);
}

HostOpening CreateHostFile(std::string_view dosName, HostAccess access)
{
    std::string path;
    if (const std::int16_t code = ResolveDosName(dosName, path); code != 0)
        return HostOpening{-1, code};

    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0) {
        if (errno != ENOENT)
            return HostFailure(errno);
        return posix::StageHostFile(path, access, nullptr);
    }

    // Something has the name: DOS's rules decide whether it may be written.
    const HostOpening existing = OpenResolved(path, access, dosName);
    if (existing.code != 0)
        return existing;
    struct stat status {};
    if (fstat(existing.descriptor, &status) != 0)
        return Refuse(existing.descriptor, DosCodeForHostError(errno, HostStep::Open));
    if (!S_ISREG(status.st_mode))
        return existing;

    // A link is followed: the file it leads to is the one replaced.
    std::string target = path;
    if (S_ISLNK(entry.st_mode)) {
        if (char* const resolved = realpath(path.c_str(), nullptr); resolved != nullptr) {
            target = resolved;
            free(resolved);
        }
    }
    const HostOpening staged = posix::StageHostFile(target, access, &status);
    if (staged.code == 0) {
        close(existing.descriptor);
        return staged;
    }
    // Rewritten in place, with read access too where the file allows it, so
    // that the old bytes can be put back if the new ones cannot all be stored.
    if (access == HostAccess::Write) {
        if (const HostOpening both = OpenResolved(target, HostAccess::ReadWrite, dosName); both.code == 0) {
            close(existing.descriptor);
            return posix::StageInPlace(both.descriptor);
        }
    }
    return posix::StageInPlace(existing.descriptor);
}

HostTransfer ReadHostFile(int descriptor, void* buffer, std::size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    HostTransfer transfer;
    // A file being rewritten in place reads as the new, empty file it is.
    if (posix::HoldsStagedBytes(descriptor))
        return transfer;
    while (transfer.moved < size) {
        const ssize_t count = read(descriptor, bytes + transfer.moved, size - transfer.moved);
        if (count > 0) {
            transfer.moved += static_cast<std::size_t>(count);
            if (transfer.moved < size && Regular(descriptor))
                break;
        } else if (count == 0) {
            break;
        } else if (!MayGoOn(descriptor, POLLIN)) {
            transfer.hostError = errno;
            break;
        }
    }
    return transfer;
}

HostTransfer WriteHostFile(int descriptor, const void* buffer, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(buffer);
    HostTransfer transfer;
    if (posix::HoldStagedBytes(descriptor, buffer, size))
        transfer.moved = size;
    while (transfer.hostError == 0 && transfer.moved < size) {
        const ssize_t count = write(descriptor, bytes + transfer.moved, size - transfer.moved);
        if (count > 0) {
            transfer.moved += static_cast<std::size_t>(count);
        } else if (count == 0) {
            // A device that takes nothing has no room.
            transfer.hostError = ENOSPC;
        } else if (!MayGoOn(descriptor, POLLOUT)) {
            transfer.hostError = errno;
        }
    }
    // A file that is not whole never takes its name.
    if (transfer.moved < size)
        posix::MarkStagedFileShort(descriptor);
    return transfer;
}

int CloseHostFile(int descriptor)
{
    NoteRegular(descriptor, false);
    if (posix::IsStaged(descriptor))
        return posix::CommitStagedFile(descriptor);
    // On Linux the descriptor is released even when close reports EINTR.
    if (close(descriptor) != 0 && errno != EINTR)
        return errno;
    return 0;
}

HostFileLook LookAtHostFile(std::string_view dosName, HostAccess access)
{
    std::string path;
    if (const std::int16_t code = ResolveDosName(dosName, path); code != 0)
        return HostFileLook{code, false};
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return HostFileLook{DosCodeForHostError(errno, HostStep::Open), false};
    const bool regular = S_ISREG(status.st_mode);
    if (!regular && !S_ISCHR(status.st_mode))
        return HostFileLook{IoAccessDenied, false};
    if (regular && Writes(access) && (status.st_mode & AnyWriteBit) == 0)
        return HostFileLook{IoAccessDenied, true};
    const int mode = Writes(access) ? (access == HostAccess::ReadWrite ? R_OK | W_OK : W_OK) : R_OK;
    if (::access(path.c_str(), mode) != 0)
        return HostFileLook{DosCodeForHostError(errno, HostStep::Open), regular};
    return HostFileLook{0, regular};
}

int CloseHostFilesTogether(std::span<const int> descriptors)
{
    return posix::CommitStagedFilesTogether(descriptors);
}

void DropHostFile(int descriptor)
{
    NoteRegular(descriptor, false);
    if (posix::IsStaged(descriptor))
        posix::DropStagedFile(descriptor);
    else
        close(descriptor);
}

}  // namespace platform

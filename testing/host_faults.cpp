#include "testing/host_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform::testing {
namespace {

constexpr std::size_t HostCallCount = static_cast<std::size_t>(HostCall::Name) + 1;

std::array<int, HostCallCount> injectedErrors{};
std::string refusedName;
int namingError = 0;

int InjectedError(HostCall call)
{
    return injectedErrors[static_cast<std::size_t>(call)];
}

// What an open with these flags does: makes a file with no name, makes a
// named one, opens an existing one to write it, or only reads.
int InjectedOpenError(int flags)
{
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return InjectedError(HostCall::CreateUnnamed);
    if ((flags & O_CREAT) != 0)
        return InjectedError(HostCall::CreateNamed);
    if ((flags & O_ACCMODE) != O_RDONLY)
        return InjectedError(HostCall::OpenForWriting);
    return 0;
}

// Only regular files: the pipes, terminals and directories of the test
// program and of its children go to the host.
int InjectedFileError(HostCall call, int descriptor)
{
    const int error = InjectedError(call);
    if (error == 0)
        return 0;
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) ? error : 0;
}

// Giving a file the name at `path`.
int InjectedNamingError(const char* path)
{
    if (const int error = InjectedError(HostCall::Name); error != 0)
        return error;
    if (namingError == 0)
        return 0;
    const std::string_view target(path);
    const std::size_t slash = target.rfind('/');
    return target.substr(slash == std::string_view::npos ? 0 : slash + 1) == refusedName ? namingError : 0;
}

mode_t ModeArgument(int flags, va_list arguments)
{
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

void InjectHostError(HostCall call, int error)
{
    injectedErrors[static_cast<std::size_t>(call)] = error;
}

void InjectNamingError(std::string_view name, int error)
{
    refusedName = name;
    namingError = error;
}

void ClearHostErrors()
{
    injectedErrors.fill(0);
    refusedName.clear();
    namingError = 0;
}

}  // namespace platform::testing

// The linker sends the test program's calls here (--wrap=NAME turns NAME
// into __wrap_NAME and gives the host's as __real_NAME). Each fails as the
// host would, with -1 and errno, where a fault is set.
extern "C" {

int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
ssize_t __real_write(int descriptor, const void* bytes, size_t size);
ssize_t __real_pwrite(int descriptor, const void* bytes, size_t size, off_t offset);
int __real_fsync(int descriptor);
int __real_linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags);
int __real_rename(const char* from, const char* to);

}  // extern "C"

namespace {

using platform::testing::HostCall;

template <typename Call>
auto UnlessInjected(int error, Call call) -> decltype(call())
{
    if (error == 0)
        return call();
    errno = error;
    return -1;
}

template <typename Open>
int OpenUnlessInjected(Open open, const char* path, int flags, va_list arguments)
{
    const mode_t mode = platform::testing::ModeArgument(flags, arguments);
    return UnlessInjected(platform::testing::InjectedOpenError(flags), [&] { return open(path, flags, mode); });
}

}  // namespace

extern "C" {

int __wrap_open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = OpenUnlessInjected(__real_open, path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

int __wrap_open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = OpenUnlessInjected(__real_open64, path, flags, arguments);
    va_end(arguments);
    return descriptor;
}

ssize_t __wrap_write(int descriptor, const void* bytes, size_t size)
{
    return UnlessInjected(platform::testing::InjectedFileError(HostCall::Write, descriptor),
                          [&] { return __real_write(descriptor, bytes, size); });
}

ssize_t __wrap_pwrite(int descriptor, const void* bytes, size_t size, off_t offset)
{
    return UnlessInjected(platform::testing::InjectedFileError(HostCall::Write, descriptor),
                          [&] { return __real_pwrite(descriptor, bytes, size, offset); });
}

int __wrap_fsync(int descriptor)
{
    return UnlessInjected(platform::testing::InjectedFileError(HostCall::Sync, descriptor),
                          [&] { return __real_fsync(descriptor); });
}

int __wrap_linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags)
{
    return UnlessInjected(platform::testing::InjectedNamingError(to),
                          [&] { return __real_linkat(fromDirectory, from, toDirectory, to, flags); });
}

int __wrap_rename(const char* from, const char* to)
{
    return UnlessInjected(platform::testing::InjectedNamingError(to), [&] { return __real_rename(from, to); });
}

}  // extern "C"

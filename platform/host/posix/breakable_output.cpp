#include "platform/host/posix/breakable_output.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/posix/break_handlers.h"
#include "platform/runtime/break_request.h"

namespace platform::posix {
namespace {

enum class Way : std::uint8_t {
    Undecided,
    Reopened,  // a pipe or a character device, opened again without blocking
    Socket,    // each send told not to block
    Direct,    // a file, or what could not be opened again: written as it is
};

struct Stream {
    Way way = Way::Undecided;
    int writer = -1;
};

std::array<Stream, 3> streams{};

bool Writable(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// Decided at the first write, so a run that never writes a stream pays nothing for it.
Stream& StreamFor(int fd, OutputKind kind = OutputKind::Unknown)
{
    Stream& stream = streams[static_cast<std::size_t>(fd)];
    if (stream.way != Way::Undecided)
        return stream;
    stream.way = Way::Direct;
    stream.writer = fd;
    bool reopen = kind == OutputKind::Terminal;
    if (!reopen) {
        struct stat status {};
        if (fstat(fd, &status) != 0)
            return stream;
        if (S_ISSOCK(status.st_mode))
            stream.way = Way::Socket;
        reopen = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode);
    }
    // A pipe with no reader left cannot be opened so (ENXIO); written as it
    // is, it fails with EPIPE as it should. One not open for writing (a
    // closed stream made /dev/null read-only) fails as it is too.
    if (reopen && Writable(fd)) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int reopened = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (reopened >= 0) {
            stream.way = Way::Reopened;
            stream.writer = reopened;
        }
    }
    return stream;
}

// Until `fd` has room, or a break comes; false for the break.
bool AwaitRoom(int fd)
{
    for (;;) {
        std::array<pollfd, 2> ready{pollfd{fd, POLLOUT, 0}, pollfd{BreakSignalDescriptor(), POLLIN, 0}};
        const int woken = poll(ready.data(), ready.size(), -1);
        if (woken < 0 && errno == EINTR) {
            if (BreakRequested())  // a handler's, where the host had no signal descriptor
                return false;
            continue;
        }
        if (woken < 0)
            return true;  // the write says what is wrong
        if ((ready[1].revents & POLLIN) != 0 && TakeSignals())
            return false;
        if (ready[0].revents != 0)
            return true;
    }
}

ssize_t WriteSome(const Stream& stream, const char* bytes, std::size_t size)
{
    if (stream.way == Way::Socket)
        return send(stream.writer, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    return write(stream.writer, bytes, size);
}

ssize_t WriteCookie(void* cookie, const char* bytes, std::size_t size)
{
    const auto fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
    return WriteOut(fd, bytes, size) ? static_cast<ssize_t>(size) : -1;
}

std::FILE* BreakableStream(int fd, int buffering)
{
    const cookie_io_functions_t functions{nullptr, WriteCookie, nullptr, nullptr};
    std::FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "w", functions);
    if (stream != nullptr)
        std::setvbuf(stream, nullptr, buffering, BUFSIZ);
    return stream;
}

}  // namespace

void PrepareOutput(int fd, OutputKind kind)
{
    if (fd >= 0 && fd < static_cast<int>(streams.size()))
        StreamFor(fd, kind);
}

bool WriteOut(int fd, const char* bytes, std::size_t size)
{
    if (fd < 0 || fd >= static_cast<int>(streams.size())) {
        errno = EBADF;
        return false;
    }
    const Stream& stream = StreamFor(fd);
    while (size > 0) {
        const ssize_t written = WriteSome(stream, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!AwaitRoom(stream.writer)) {
                errno = EINTR;
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

void MakeStandardStreamsBreakable(bool outputIsTerminal)
{
    // The C library lets its standard streams be replaced so; the ones they
    // replace have written nothing yet.
    if (std::FILE* output = BreakableStream(STDOUT_FILENO, outputIsTerminal ? _IOLBF : _IOFBF))
        stdout = output;
    if (std::FILE* error = BreakableStream(STDERR_FILENO, _IONBF))
        stderr = error;
}

}  // namespace platform::posix

#include "platform/host/posix/tcp_socket.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/posix/break_handlers.h"
#include "platform/host/posix/user_locale.h"
#include "platform/runtime/break_request.h"

namespace platform::posix {
namespace {

// The resolver's wait cannot include the held break signals: it is cut
// into slices this long, and a break is seen within one.
constexpr Microseconds LookupSlice = 5'000;

constexpr const char* InterruptedReason = "interrupted";
constexpr const char* TimedOutReason = "connect timed out";
constexpr const char* LookupTimedOutReason = "the host name lookup timed out";

Microseconds HostNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Microseconds>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

timespec ToTimespec(Microseconds duration)
{
    return timespec{static_cast<time_t>(duration / 1'000'000), static_cast<long>((duration % 1'000'000) * 1000)};
}

std::string LowerFirst(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string DescribeConnectError(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return "connection refused";
    case ETIMEDOUT:
        return TimedOutReason;
    case EHOSTUNREACH:
        return "host unreachable";
    case ENETUNREACH:
        return "network unreachable";
    default:
        UseUserLocale();  // the system's text in the user's language, as every other
        return LowerFirst(std::strerror(error));
    }
}

std::string DescribeLookupError(int error)
{
    switch (error) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return "host not found";
    default:
        UseUserLocale();
        return "host lookup failed (" + LowerFirst(gai_strerror(error)) + ")";
    }
}

// Waits for `events` on `fd` until `deadline`; the events that came, or 0
// at the deadline or on a break. The held break signals wake it, also one
// that came just before it, so none is slept through. A break ends the wait also while the run ends (the close's wait for the
// far end), where it no longer halts.
short WaitFor(int fd, short events, Microseconds deadline)
{
    short revents = 0;
    for (;;) {
        const Microseconds left = deadline - HostNow();
        if (BreakRequested() || left <= 0)
            break;
        std::array<pollfd, 2> entries{pollfd{fd, events, 0}, pollfd{BreakSignalDescriptor(), POLLIN, 0}};
        const timespec timeout = ToTimespec(left);
        const int ready = ppoll(entries.data(), entries.size(), &timeout, nullptr);
        if (ready > 0 && (entries[1].revents & POLLIN) != 0)
            TakeSignals();
        if (ready > 0 && entries[0].revents != 0) {
            revents = entries[0].revents;
            break;
        }
        if (ready < 0 && errno != EINTR)
            break;
    }
    return revents;
}

// What the far end sends is acknowledged at once, not up to 40 ms later.
// A server's answers are small segments, and one that holds a small segment
// back until the one before is acknowledged (Nagle's algorithm, ser2net's
// way) would otherwise answer the second of two commands only after that
// delay. Linux ends this mode by itself, so it is set again after each read.
void AcknowledgeAtOnce(int fd)
{
#ifdef TCP_QUICKACK
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)fd;
#endif
}

// One name lookup on the resolver's own thread, so that a name server that
// never answers costs the bound and no more. A lookup that cannot be
// cancelled still owns its memory and is left to finish on its own.
struct Lookup {
    std::string host;
    std::string service;
    addrinfo hints{};
    gaicb request{};
};

struct LookupResult {
    addrinfo* addresses = nullptr;
    std::string problem;
};

LookupResult LookUp(const std::string& host, std::uint16_t port, Microseconds deadline)
{
    auto lookup = std::make_unique<Lookup>();
    lookup->host = host;
    lookup->service = std::to_string(port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_protocol = IPPROTO_TCP;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* requests[] = {&lookup->request};
    if (const int error = getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr); error != 0)
        return {nullptr, DescribeLookupError(error)};

    for (;;) {
        const int state = gai_error(&lookup->request);
        if (state == 0)
            return {lookup->request.ar_result, {}};
        if (state != EAI_INPROGRESS)
            return {nullptr, DescribeLookupError(state)};
        const Microseconds left = deadline - HostNow();
        TakeSignals();
        if (BreakPending() || left <= 0)
            break;
        const timespec slice = ToTimespec(std::min(left, LookupSlice));
        gai_suspend(requests, 1, &slice);
    }
    const std::string problem = BreakPending() ? InterruptedReason : LookupTimedOutReason;
    const int cancelled = gai_cancel(&lookup->request);
    if (cancelled == EAI_NOTCANCELED) {
        lookup.release();  // the resolver still writes into it
    } else if (gai_error(&lookup->request) == 0 && lookup->request.ar_result != nullptr) {
        freeaddrinfo(lookup->request.ar_result);
    }
    return {nullptr, problem};
}

class TcpSocket final : public network::Socket {
public:
    TcpSocket() = default;
    ~TcpSocket() override
    {
        if (fd_ >= 0)
            close(fd_);
    }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    std::string Connect(const std::string& host, std::uint16_t port, Microseconds timeout) override;
    std::optional<std::size_t> Send(std::span<const std::uint8_t> bytes) override;
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer) override;
    bool FarEndClosed() const override { return farEndClosed_; }
    std::optional<std::size_t> Unacknowledged() override;
    int ReadableDescriptor() const override { return fd_; }
    void Close(Microseconds timeout) override;

private:
    std::string ConnectTo(const addrinfo& address, Microseconds deadline);

    int fd_ = -1;
    bool farEndClosed_ = false;
};

std::string TcpSocket::ConnectTo(const addrinfo& address, Microseconds deadline)
{
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0)
        return DescribeConnectError(errno);
    // Each byte leaves when the UART sends it, not when Nagle's algorithm
    // has gathered enough: the pause between the commands must reach the
    // far end as the program made it.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        fd_ = fd;
        AcknowledgeAtOnce(fd_);
        return {};
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        const int error = errno;
        close(fd);
        return DescribeConnectError(error);
    }
    const short events = WaitFor(fd, POLLOUT, deadline);
    if (events == 0) {
        close(fd);
        return BreakPending() ? InterruptedReason : TimedOutReason;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    if (error != 0) {
        close(fd);
        return DescribeConnectError(error);
    }
    fd_ = fd;
    AcknowledgeAtOnce(fd_);
    return {};
}

std::string TcpSocket::Connect(const std::string& host, std::uint16_t port, Microseconds timeout)
{
    const Microseconds deadline = HostNow() + timeout;
    const LookupResult lookup = LookUp(host, port, deadline);
    if (lookup.addresses == nullptr)
        return lookup.problem.empty() ? "host not found" : lookup.problem;
    std::string problem = "host not found";
    for (const addrinfo* address = lookup.addresses; address != nullptr; address = address->ai_next) {
        problem = ConnectTo(*address, deadline);
        if (problem.empty() || problem == InterruptedReason || HostNow() >= deadline)
            break;
    }
    freeaddrinfo(lookup.addresses);
    return problem;
}

std::optional<std::size_t> TcpSocket::Send(std::span<const std::uint8_t> bytes)
{
    if (fd_ < 0)
        return std::nullopt;
    for (;;) {
        // MSG_NOSIGNAL: a connection the far end has reset fails the send
        // instead of raising SIGPIPE.
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return static_cast<std::size_t>(sent);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return std::nullopt;
    }
}

std::optional<std::size_t> TcpSocket::Receive(std::span<std::uint8_t> buffer)
{
    if (fd_ < 0)
        return std::nullopt;
    if (buffer.empty())
        return 0;
    for (;;) {
        const ssize_t count = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count > 0) {
            AcknowledgeAtOnce(fd_);
            return static_cast<std::size_t>(count);
        }
        if (count == 0) {
            farEndClosed_ = true;  // its side only: a reset fails the next call
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return std::nullopt;
    }
}

std::optional<std::size_t> TcpSocket::Unacknowledged()
{
    // Linux counts both what is not sent yet and what is sent but not acknowledged.
    int queued = 0;
    if (fd_ < 0 || ioctl(fd_, SIOCOUTQ, &queued) < 0)
        return std::nullopt;
    return static_cast<std::size_t>(queued);
}

void TcpSocket::Close(Microseconds timeout)
{
    if (fd_ < 0)
        return;
    // Closing with bytes from the far end unread would reset the
    // connection, and a reset can throw away what the far end had not yet
    // read of ours. So the sending side is shut first, and whatever still
    // arrives is read and dropped until the far end closes too.
    if (shutdown(fd_, SHUT_WR) == 0) {
        const Microseconds deadline = HostNow() + timeout;
        std::uint8_t discard[512];
        while (WaitFor(fd_, POLLIN, deadline) != 0) {
            const ssize_t count = recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                break;
        }
    }
    close(fd_);
    fd_ = -1;
}

}  // namespace

std::unique_ptr<network::Socket> MakeTcpSocket()
{
    return std::make_unique<TcpSocket>();
}

}  // namespace platform::posix

/*
 * Records what arrives on a terminal line, each byte with its time of arrival. Both constructors
 * end by starting a thread that runs Read, which polls the line and appends to bytes_. Bytes and
 * WaitFor look at that list from other threads, so mutex_ guards it and arrived_ announces
 * additions. The destructor ends the thread through the wake_ eventfd before it closes either
 * descriptor.
 */
#include "testing/stamped_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vm {
namespace {

constexpr int ReadPriority = 10;
// Once the far side has closed, poll reports a hang-up at once; the thread
// then looks again at this pace, in case the line comes back.
constexpr int HungUpLookMilliseconds = 20;

}  // namespace

StampedLine::StampedLine(const std::string& device) : device_(device)
{
    fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("cannot open " + device + ": " + std::strerror(errno));
    termios raw{};
    if (tcgetattr(fd_, &raw) != 0) {
        close(fd_);
        throw std::runtime_error(device + " is no terminal: " + std::strerror(errno));
    }
    // Without raw mode the terminal layer could hold bytes until a line end, echo them or turn CR
    // into LF.
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because Read uses fd_ and wake_ at once.
    thread_ = std::thread([this] { Read(); });
}

StampedLine::StampedLine(int fd, std::string name) : device_(std::move(name)), fd_(fd)
{
    // Adds O_NONBLOCK to the flags already set; the terminal settings of `fd` stay as the caller
    // left them.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Read(); });
}

StampedLine::~StampedLine()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    // Read never drains the eventfd, so this one write ends whichever poll the thread is in or
    // enters next. Joining before the closes keeps it from polling a closed or reused descriptor.
    thread_.join();
    close(fd_);
    close(wake_);
}

std::vector<StampedByte> StampedLine::Bytes() const
{
    const std::lock_guard lock(mutex_);
    return bytes_;
}

bool StampedLine::WaitFor(const std::function<bool(const std::vector<StampedByte>&)>& condition,
                          std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The condition is tested before any waiting, so bytes already here count. It runs with mutex_
    // held and must not call Bytes or WaitFor on this line, which would deadlock.
    return arrived_.wait_for(lock, timeout, [&] { return condition(bytes_); });
}

void StampedLine::Read()
{
    // A late wake-up would stamp bytes late.
    sched_param parameters{};
    parameters.sched_priority = ReadPriority;
    // The result is not checked: where real-time priority is refused, the thread goes on with its
    // normal one.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
    std::array<std::uint8_t, 256> buffer{};
    for (;;) {
        std::array<pollfd, 2> ready{pollfd{fd_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
        poll(ready.data(), ready.size(), -1);
        // Checked before the read, so bytes still waiting when the object is destroyed are
        // dropped.
        if (ready[1].revents != 0)
            return;
        const ssize_t count = read(fd_, buffer.data(), buffer.size());
        if (count > 0) {
            // Taken before the lock, so that waiting for a reader of bytes_ does not make the
            // stamp later.
            const auto at = std::chrono::steady_clock::now();
            {
                const std::lock_guard lock(mutex_);
                for (ssize_t index = 0; index < count; ++index)
                    bytes_.push_back(StampedByte{at, buffer[static_cast<std::size_t>(index)]});
            }
            arrived_.notify_all();
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            // The other side is gone (QEMU has ended): nothing more comes
            // until it is back, so look now and then rather than spin.
            pollfd wake{wake_, POLLIN, 0};
            // Serves as a sleep that the destructor can cut short.
            if (poll(&wake, 1, HungUpLookMilliseconds) > 0)
                return;
        }
    }
}

std::vector<std::uint8_t> Values(const std::vector<StampedByte>& bytes)
{
    std::vector<std::uint8_t> values;
    values.reserve(bytes.size());
    for (const StampedByte& byte : bytes)
        values.push_back(byte.value);
    return values;
}

std::string Describe(const std::vector<StampedByte>& bytes)
{
    std::string text;
    for (const StampedByte& byte : bytes) {
        char line[64];
        // The first byte shows +0.000; a 48h stamped 2.5 ms later shows +2.500 ms and 48.
        const double since =
            std::chrono::duration<double, std::milli>(byte.at - bytes.front().at).count();
        std::snprintf(line, sizeof line, "  %+10.3f ms  %02X\n", since, byte.value);
        text += line;
    }
    return text.empty() ? "  (nothing)\n" : text;
}

}  // namespace vm

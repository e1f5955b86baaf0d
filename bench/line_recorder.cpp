/*
 * Plays the receiver on a pseudo-terminal: a thread reads the master side, stamps what arrives
 * and, when asked to, sends bytes back at a steady rate. The constructor sets up both sides before
 * it starts the thread, and the destructor stops the thread before it closes them. The mutex
 * guards the recorded bytes, which the thread appends and callers copy or clear; the stop flag and
 * flood count are atomic.
 */
#include "bench/line_recorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr int ListenPriority = 10;
constexpr Microseconds IdleWait = 100'000;

// A late wake-up would stamp bytes late; real-time scheduling keeps the
// stamps prompt where it is allowed (as root).
void PreferPromptWakeups()
{
    sched_param parameters{};
    parameters.sched_priority = ListenPriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
}

}  // namespace

LineRecorder::LineRecorder(unsigned floodBytesPerSecond) : floodRate_(floodBytesPerSecond)
{
    // Non-blocking, because Listen reads until nothing is left and must then get back to its wait.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal for the receiver");
    deviceName_ = ptsname(master_);
    slave_ = open(deviceName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0)
        throw std::runtime_error("cannot open " + deviceName_);
    // Raw from the start: nothing the flood sends is ever echoed back.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since Listen uses the descriptors at once.
    thread_ = std::thread([this] { Listen(); });
}

LineRecorder::~LineRecorder()
{
    // The flag is set before the wake-up, so the woken thread sees it; the join comes before the
    // closing, so the thread never uses a closed descriptor.
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    thread_.join();
    for (int fd : {master_, slave_, wake_})
        if (fd >= 0)
            close(fd);
}

void LineRecorder::Clear()
{
    const std::lock_guard lock(mutex_);
    bytes_.clear();
}

std::vector<StampedByte> LineRecorder::Bytes()
{
    const std::lock_guard lock(mutex_);
    return bytes_;
}

void LineRecorder::WriteAsTheProgram(std::uint8_t byte)
{
    if (write(slave_, &byte, 1) != 1)
        throw std::runtime_error("cannot write to " + deviceName_);
}

void LineRecorder::Listen()
{
    PreferPromptWakeups();
    // Whole microseconds: 480 bytes a second gives 2083.
    const Microseconds floodInterval = floodRate_ == 0 ? 0 : 1'000'000 / floodRate_;
    Microseconds nextFlood = HostNow();
    std::array<std::uint8_t, 4096> buffer{};
    while (!stop_) {
        Microseconds timeout = IdleWait;
        // A byte already overdue gives 0, as ppoll refuses a negative time.
        if (floodRate_ != 0)
            timeout = std::max<Microseconds>(0, nextFlood - HostNow());
        std::array<pollfd, 2> ready{pollfd{master_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
        const timespec wait{static_cast<time_t>(timeout / 1'000'000), static_cast<long>(timeout % 1'000'000 * 1000)};
        ppoll(ready.data(), ready.size(), &wait, nullptr);
        for (;;) {
            const ssize_t count = read(master_, buffer.data(), buffer.size());
            if (count <= 0)
                break;
            // Bytes from one read share one stamp, taken before the lock so that waiting for a
            // caller does not delay it.
            const Microseconds at = HostNow();
            const std::lock_guard lock(mutex_);
            for (ssize_t index = 0; index < count; ++index)
                bytes_.push_back(StampedByte{at, buffer[static_cast<std::size_t>(index)]});
        }
        if (floodRate_ != 0 && HostNow() >= nextFlood) {
            const std::uint8_t status = 'R';
            if (write(master_, &status, 1) == 1)
                ++flooded_;
            // Counted from the time the byte was due and not from now, so late wake-ups do not add
            // up; a backlog goes out one byte per pass.
            nextFlood += floodInterval;
        }
    }
}

}  // namespace bench

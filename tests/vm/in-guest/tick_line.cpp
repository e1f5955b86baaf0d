// Runs inside the guest, built static so that it needs nothing there.
// Writes one byte on a serial device every MS milliseconds, COUNT times,
// each at its time on the guest's monotonic clock (absolute sleeps): what
// the host reads of these spacings is how faithfully the guest, QEMU and
// the host's pseudo-terminal carry a time, beside the program's own pause.
//
//   tick-line DEVICE BAUD COUNT MS

#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

speed_t Speed(long baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 4800: return B4800;
    case 9600: return B9600;
    default: return B0;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || Speed(std::atol(argv[2])) == B0) {
        std::fprintf(stderr, "usage: tick-line DEVICE 1200|4800|9600 COUNT MS\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    termios settings{};
    if (fd < 0 || tcgetattr(fd, &settings) != 0) {
        std::fprintf(stderr, "tick-line: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    cfmakeraw(&settings);
    cfsetspeed(&settings, Speed(std::atol(argv[2])));
    tcsetattr(fd, TCSANOW, &settings);
    const long count = std::atol(argv[3]);
    const long interval = std::atol(argv[4]) * 1'000'000L;
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    for (long tick = 0; tick < count; ++tick) {
        if (write(fd, "T", 1) != 1)
            return 1;
        at.tv_nsec += interval;
        at.tv_sec += at.tv_nsec / 1'000'000'000L;
        at.tv_nsec %= 1'000'000'000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    tcdrain(fd);
    return 0;
}

#pragma once

// Fills a terminal device's output until it takes no more, as a line whose
// far end has stopped reading leaves it: the kernel's queue and the far
// side's buffer are full. Header only, like device_hang_up.h, so tests of
// any layer can give the program a device that cannot take a byte.

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace receiver_sim {

inline constexpr char FillByte = 'f';

// The far side's line discipline holds this much before it stops taking
// bytes in (N_TTY_BUF_SIZE less one).
inline constexpr int FarSideBuffer = 4095;

// Fills `device`, the program's side of a pseudo-terminal whose other side
// `master` nobody reads, and returns the bytes written (0 when the device
// could not be opened). It is filled raw, as the program uses it: output
// processing keeps back room that raw writes would still find. The kernel
// moves bytes on to the far side's buffer in a worker of its own and makes
// room behind them without waking anyone, so the device is full only once
// that buffer is: writes go on until then, and a last round after it.
inline std::size_t FillUntilFull(const std::string& device, int master)
{
    const int fd = open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    const std::string chunk(256, FillByte);
    std::size_t filled = 0;
    // The bytes one round of writes got in.
    const auto writeUntilRefused = [&] {
        std::size_t round = 0;
        for (ssize_t written = 0; (written = write(fd, chunk.data(), chunk.size())) > 0;)
            round += static_cast<std::size_t>(written);
        filled += round;
        return round;
    };
    const auto workersTurn = [] { poll(nullptr, 0, 5); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int farSide = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        writeUntilRefused();
        if (ioctl(master, FIONREAD, &farSide) < 0 || farSide >= FarSideBuffer)
            break;
        workersTurn();
    }
    // The worker may still free what it moved last.
    while (writeUntilRefused() > 0 && std::chrono::steady_clock::now() < deadline)
        workersTurn();
    close(fd);
    return filled;
}

}  // namespace receiver_sim

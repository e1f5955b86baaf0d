#pragma once

// What a run sends the receiver, byte by byte as the receiver reads it:
// "H1" and "X0", the half-second pause, then "H0", at the model's speed
// with 8 data bits, no parity and 1 stop bit. Model 535 takes a carriage
// return after each command. Written out here once, apart from the
// program's own strings, for every test that looks at the line.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace platform::testing {

struct ReceiverCommands {
    std::int16_t model = 0;
    unsigned baud = 0;
    std::vector<std::uint8_t> bytes;  // every byte of a run, in order
    std::size_t beforePause = 0;      // how many of them go out before the pause

    // The index of the last byte before the pause.
    std::size_t LastBeforePause() const { return beforePause - 1; }
    std::vector<std::uint8_t> BeforePause() const { return {bytes.begin(), bytes.begin() + Offset(beforePause)}; }
    std::vector<std::uint8_t> AfterPause() const { return {bytes.begin() + Offset(beforePause), bytes.end()}; }
    // The first `count` bytes.
    std::vector<std::uint8_t> First(std::size_t count) const { return {bytes.begin(), bytes.begin() + Offset(count)}; }

private:
    static std::ptrdiff_t Offset(std::size_t count) { return static_cast<std::ptrdiff_t>(count); }
};

inline void PrintTo(const ReceiverCommands& commands, std::ostream* out)
{
    *out << "model " << commands.model;
}

inline const ReceiverCommands Model525Commands{525, 1200, {0x48, 0x31, 0x58, 0x30, 0x48, 0x30}, 4};
inline const ReceiverCommands Model535Commands{535, 4800, {0x48, 0x31, 0x0D, 0x58, 0x30, 0x0D, 0x48, 0x30, 0x0D}, 6};

inline const std::vector<std::uint8_t>& Commands525 = Model525Commands.bytes;
inline const std::vector<std::uint8_t>& Commands535 = Model535Commands.bytes;

}  // namespace platform::testing

#pragma once

// The two receiver models as their serial line shows them, and the times
// read off a run's stamped bytes, for the runs on the kernel's serial
// drivers and their figures.

#include <algorithm>
#include <chrono>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "testing/stamped_line.h"

namespace vm {

struct ModelLine {
    int model;
    std::string bytes;            // every byte of a run, in order
    std::size_t lastBeforePause;  // the index of the last byte before the pause
    double characterMilliseconds; // one character, 10 bits, at the model's speed

    // What the wire allows a whole run: every character time up to the last
    // byte's hand-over, and the pause (10 bits a character).
    double PhysicalLimitMilliseconds() const
    {
        return static_cast<double>(bytes.size() - 1) * characterMilliseconds + 500.0;
    }
    // What the wire allows from the first byte to the last: a character
    // time between each two bytes sent back to back, and the pause.
    double SpanLimitMilliseconds() const
    {
        return static_cast<double>(bytes.size() - 2) * characterMilliseconds + 500.0;
    }
    // CONFIG.DAT for `port`: the model little-endian, no KIWA MAP unit, offset 0.
    std::string StationFile(int port) const
    {
        return {static_cast<char>(port), static_cast<char>(model & 0xFF), static_cast<char>(model >> 8), '\0', '\0'};
    }
};

inline const ModelLine Model535{535, "H1\rX0\rH0\r", 5, 10.0 * 1000.0 / 4800.0};
inline const ModelLine Model525{525, "H1X0H0", 3, 10.0 * 1000.0 / 1200.0};

inline void PrintTo(const ModelLine& line, std::ostream* out)
{
    *out << "model " << line.model;
}

inline double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The gaps between the bytes of one run sent back to back: all but the pause.
inline std::vector<double> CharacterGaps(std::span<const StampedByte> run, const ModelLine& line)
{
    std::vector<double> gaps;
    for (std::size_t index = 1; index < run.size(); ++index) {
        if (index != line.lastBeforePause + 1)
            gaps.push_back(Milliseconds(run[index].at - run[index - 1].at));
    }
    return gaps;
}

// From the last byte before the pause to the first after it.
inline double PauseMilliseconds(std::span<const StampedByte> run, const ModelLine& line)
{
    return Milliseconds(run[line.lastBeforePause + 1].at - run[line.lastBeforePause].at);
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace vm

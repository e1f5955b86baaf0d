#pragma once

// The receiver's end of the serial line for the benchmarks: a pseudo-terminal
// whose device the program opens as COM1. A thread of its own stamps every
// byte with the host clock as it arrives, and can flood the line at a given
// byte rate, as a receiver that never stops talking.
//
// The far side is held open here for the whole run, so waiting on it never
// busy-loops on a hang-up before the program has opened it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/host_time.h"

namespace bench {

struct StampedByte {
    Microseconds at;
    std::uint8_t value;
};

class LineRecorder {
public:
    // `floodBytesPerSecond` 0: the receiver only listens.
    explicit LineRecorder(unsigned floodBytesPerSecond = 0);
    ~LineRecorder();
    LineRecorder(const LineRecorder&) = delete;
    LineRecorder& operator=(const LineRecorder&) = delete;

    const std::string& DeviceName() const { return deviceName_; }

    // Forgets what was recorded, before the next run.
    void Clear();
    // What has arrived so far, in order.
    std::vector<StampedByte> Bytes();
    // How many bytes the flood has put on the line.
    std::uint64_t FloodedBytes() const { return flooded_; }
    // Writes `byte` on the program's side of the line, as the program would.
    void WriteAsTheProgram(std::uint8_t byte);

private:
    void Listen();

    unsigned floodRate_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1;  // eventfd that ends the thread's wait
    std::string deviceName_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> flooded_{0};
    std::mutex mutex_;
    std::vector<StampedByte> bytes_;
    std::thread thread_;
};

}  // namespace bench

#pragma once

// The far end of a serial line as a pseudo-terminal: the device is opened
// raw, and a thread of its own stamps every byte with the host's monotonic
// clock as it reads it, on real-time priority where that is allowed (as
// root), so that a busy machine delays the stamps as little as it can.
// Bytes read together share a stamp: the line handed them over together.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vm {

struct StampedByte {
    std::chrono::steady_clock::time_point at;
    std::uint8_t value;
};

class StampedLine {
public:
    // Opens `device` (a pseudo-terminal's slave side) raw and starts reading;
    // throws std::runtime_error when it cannot.
    explicit StampedLine(const std::string& device);
    // Reads `fd`, which it then owns, named `name` in messages: the master
    // side of a pseudo-terminal whose slave a program opens as its line.
    StampedLine(int fd, std::string name);
    ~StampedLine();
    StampedLine(const StampedLine&) = delete;
    StampedLine& operator=(const StampedLine&) = delete;

    const std::string& DeviceName() const { return device_; }
    // What has come so far, in order.
    std::vector<StampedByte> Bytes() const;
    // Waits until `condition` holds for the bytes so far; false after `timeout`.
    bool WaitFor(const std::function<bool(const std::vector<StampedByte>&)>& condition,
                 std::chrono::milliseconds timeout) const;

private:
    void Read();

    std::string device_;
    int fd_ = -1;
    int wake_ = -1;  // an eventfd that ends the thread's wait
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<StampedByte> bytes_;
    bool stop_ = false;
    std::thread thread_;
};

// The bytes' values alone, for comparing with what was expected.
std::vector<std::uint8_t> Values(const std::vector<StampedByte>& bytes);
// The bytes as text with their times since the first, for failure messages.
std::string Describe(const std::vector<StampedByte>& bytes);

}  // namespace vm

#pragma once

// Bytes read from a serial device in one read and handed to the UART one
// at a time; the device is read again only once all of them are taken.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

class ReceivedBytes {
public:
    bool Empty() const { return count_ == 0; }
    std::size_t Count() const { return count_; }
    // Where the next read puts its bytes; only while Empty().
    std::span<std::uint8_t> Space() { return bytes_; }
    // After a read of `count` bytes into Space().
    void Filled(std::size_t count)
    {
        start_ = 0;
        count_ = count;
    }
    std::optional<std::uint8_t> Take()
    {
        if (count_ == 0)
            return std::nullopt;
        --count_;
        return bytes_[start_++];
    }

private:
    std::array<std::uint8_t, 4096> bytes_{};
    std::size_t start_ = 0;
    std::size_t count_ = 0;
};

}  // namespace platform

#pragma once

// The keyboard's type-ahead buffer, as the PC BIOS keeps it: each key is its
// character and its scan code; an extended key has character 0.

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

struct RawKey {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
    static constexpr RawKey Ordinary(std::uint8_t character) { return RawKey{character, 0}; }
    static constexpr RawKey Extended(std::uint8_t scanCode) { return RawKey{0, scanCode}; }
    friend bool operator==(const RawKey&, const RawKey&) = default;
};

// Keys in the order they came; one that does not fit is dropped.
template <std::size_t KeyCount>
class KeyRing {
public:
    static constexpr std::size_t Capacity = KeyCount;

    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == Capacity; }
    std::size_t Size() const { return count_; }

    // A key that does not fit is dropped; callers check Full first.
    void Push(RawKey key)
    {
        if (Full())
            return;
        keys_[(first_ + count_) % Capacity] = key;
        ++count_;
    }
    RawKey Pop()
    {
        const RawKey key = keys_[first_];
        first_ = (first_ + 1) % Capacity;
        --count_;
        return key;
    }

private:
    std::array<RawKey, Capacity> keys_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

// The BIOS's buffer holds sixteen keys.
using KeyBuffer = KeyRing<16>;

}  // namespace platform

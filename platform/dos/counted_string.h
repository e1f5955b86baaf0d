#pragma once

// A string of at most 255 bytes held in place, with its length in front,
// as DOS programs kept them. Values built longer are cut to 255. Bytes are
// characters of the PC character set (code page 437); no byte is special.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class CountedString {
public:
    static constexpr std::size_t Capacity = 255;

    constexpr CountedString() = default;
    constexpr CountedString(const char* text) : CountedString(std::string_view(text)) {}
    constexpr CountedString(std::string_view text)
    {
        for (char c : text.substr(0, Capacity))
            bytes_[length_++] = c;
    }

    constexpr std::size_t Length() const { return length_; }
    constexpr bool Empty() const { return length_ == 0; }

    // Zero-based access; callers stay below Length().
    constexpr char operator[](std::size_t index) const { return bytes_[index]; }
    constexpr char& operator[](std::size_t index) { return bytes_[index]; }

    constexpr char Last() const { return bytes_[length_ - 1]; }

    // Appending beyond the capacity drops what does not fit.
    constexpr void Append(char c)
    {
        if (length_ < Capacity)
            bytes_[length_++] = c;
    }
    constexpr void Append(std::string_view text)
    {
        for (char c : text)
            Append(c);
    }
    constexpr void Append(const CountedString& other) { Append(other.View()); }

    constexpr void Truncate(std::size_t length)
    {
        if (length < length_)
            length_ = static_cast<std::uint8_t>(length);
    }
    constexpr void RemoveLast() { Truncate(length_ == 0 ? 0 : length_ - 1u); }
    constexpr void Clear() { length_ = 0; }

    constexpr std::string_view View() const { return {bytes_.data(), length_}; }

    friend constexpr bool operator==(const CountedString& a, const CountedString& b)
    {
        return a.View() == b.View();
    }
    friend constexpr bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }
    friend constexpr bool operator==(const CountedString& a, const char* b) { return a.View() == std::string_view(b); }

private:
    std::uint8_t length_ = 0;
    std::array<char, Capacity> bytes_{};
};

// a + b, cut to 255 characters.
constexpr CountedString Concat(std::string_view a, std::string_view b, std::string_view c = {})
{
    CountedString result(a);
    result.Append(b);
    result.Append(c);
    return result;
}

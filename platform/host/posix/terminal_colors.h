#pragma once

// How each PC text attribute is drawn on the terminal: in its foreground
// and background colours where the terminal has sixteen; in the base colour
// and bold for a bright one where it has eight; bold, reverse and blank
// where it has none. Blink is blink on all.

#include <array>
#include <cstdint>

namespace platform::posix {

enum class ColorDepth : std::uint8_t { None, Eight, Sixteen };

struct Appearance {
    std::int8_t foreground = -1;  // a PC colour, 0 to 15 (bright from 8); -1 without colours
    std::int8_t background = -1;  // 0 to 7
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool hidden = false;  // no colours, and the text in its background's: the PC shows nothing
    friend bool operator==(const Appearance&, const Appearance&) = default;
};

using AppearanceTable = std::array<Appearance, 256>;

AppearanceTable Appearances(ColorDepth depth);

struct TerminalCapabilities;

// The colours of a terminal with `capabilities`.
ColorDepth TerminalColorDepth(const TerminalCapabilities& capabilities);

}  // namespace platform::posix

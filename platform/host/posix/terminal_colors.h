#pragma once

// How each PC text attribute is drawn on the terminal ncurses has set up:
// a colour pair for its foreground and background where the terminal has
// sixteen colours; the base colour in bold for a bright one where it has
// eight; bold, reverse and blank where it has none. Blink is blink on all.

#include <array>
#include <bitset>
#include <curses.h>

namespace platform::posix {

struct Appearance {
    attr_t attributes = A_NORMAL;
    short pair = 0;
    short foreground = -1;  // curses colours, -1 without any
    short background = -1;
    bool hidden = false;    // no colours and the text in its background's: the PC shows nothing
};

using AppearanceTable = std::array<Appearance, 256>;

// Starts colour where the terminal has it and works out each attribute's
// appearance; call once, after newterm. The pairs are set up as the screens
// come to use them (ColorPairs): a run shows a handful of the 128.
AppearanceTable SetUpColors();

class ColorPairs {
public:
    // Sets up the pair `appearance` is drawn in, the first time it is asked for.
    void Prepare(const Appearance& appearance);

private:
    std::bitset<256> ready_;
};

}  // namespace platform::posix

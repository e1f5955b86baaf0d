#pragma once

// The last picture, printed once more on the terminal's normal screen after
// ncurses has given the terminal back (endwin also leaves the alternate
// screen, which would take the picture with it). It goes through terminfo
// with the colours it had, and the shell prompt follows below it.

#include "platform/terminal_colours.h"
#include "platform/terminal_glyphs.h"
#include "platform/text_screen.h"

namespace platform {

// Prints the rows down to the cursor's or the last one that shows anything,
// each no wider than the window, to standard output.
void PrintFinalScreen(const TextScreen& screen, const GlyphTable& glyphs, const AppearanceTable& appearances);

}  // namespace platform

#pragma once

// The last picture, printed once more on the terminal's normal screen after
// ncurses has given the terminal back (endwin also leaves the alternate
// screen, which would take the picture with it). It goes through terminfo
// with the colours it had, and the shell prompt follows where the cursor stood.

#include "platform/host/posix/terminal_colors.h"
#include "platform/host/posix/terminal_glyphs.h"
#include "platform/console/text_screen.h"

namespace platform::posix {

// Prints the rows above the one where the shell is to carry on, each no
// wider than the window and ended by CR LF, to standard output: the
// cursor's row when neither it nor any row below it shows anything,
// otherwise the row below the last one that does.
void PrintFinalScreen(const TextScreen& screen, const GlyphTable& glyphs, const AppearanceTable& appearances);

}  // namespace platform::posix

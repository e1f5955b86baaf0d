#pragma once

// The last picture, printed once more on the terminal's normal screen as
// the console gives the terminal back (leaving the second screen takes the
// picture with it). It goes out with the colours it had, and the shell
// prompt follows where the cursor stood.

#include "platform/console/text_screen.h"
#include "platform/host/posix/terminal_colors.h"
#include "platform/host/posix/terminal_glyphs.h"
#include "platform/host/posix/terminal_output.h"

namespace platform::posix {

// Puts the rows above the one where the shell is to carry on, each no
// wider than a window `columns` wide and ended by CR LF: the cursor's row
// when neither it nor any row below it shows anything, otherwise the row
// below the last one that does.
void PutFinalScreen(TerminalOutput& out, const TextScreen& screen, TerminalGlyphSet& glyphs,
                    const AppearanceTable& appearances, int columns);

}  // namespace platform::posix

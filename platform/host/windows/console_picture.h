#pragma once

// The PC text screen in the Windows console's own terms. The console's
// character attributes are the PC's attribute byte bit for bit (foreground
// in bits 0-3, background in bits 4-6); the console has no blink, so the
// blink bit, bit 7, shows as the bright background it is on the console.
// Every byte is drawn as its code page 437 glyph, in UTF-16.

#include <windows.h>

#include <array>

#include "platform/console/text_screen.h"

namespace platform::windows {

using ConsoleCells = std::array<CHAR_INFO, ScreenColumns * ScreenRows>;

CHAR_INFO ConsoleCell(const Cell& cell);
void DrawCells(const TextScreen& screen, ConsoleCells& cells);

// For the last picture, printed into the console's own buffer once the
// program's buffer is given back: a cell that shows nothing (a blank glyph
// on a black background) is left out at the end of a row.
bool ShowsNothing(const Cell& cell);
// The last column of `row` that shows something; 0 for a row that shows nothing.
int LastShowingColumn(const TextScreen& screen, int row);
// Where the prompt carries on: the cursor's row, or the row below the last
// one that shows something when that is further down. The rows above it
// are printed.
int ResumeRow(const TextScreen& screen);

}  // namespace platform::windows

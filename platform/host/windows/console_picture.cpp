/*
 * Turns the PC text screen into console cells and works out how much of it the last picture needs.
 * DrawCells fills the whole grid through ConsoleCell; ResumeRow scans rows from the bottom with
 * LastShowingColumn, which tests cells from the right with ShowsNothing. No state is kept between
 * calls.
 */
#include "platform/host/windows/console_picture.h"

#include <algorithm>

#include "platform/console/cp437.h"

namespace platform::windows {

CHAR_INFO ConsoleCell(const Cell& cell)
{
    CHAR_INFO info{};
    // Every glyph of code page 437 lies in the Basic Multilingual Plane.
    info.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell.character));
    info.Attributes = cell.attribute;
    return info;
}

void DrawCells(const TextScreen& screen, ConsoleCells& cells)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        // Screen positions count from 1, the array from 0: row 2, column 1 is index 80.
        for (int column = 1; column <= ScreenColumns; ++column)
            cells[static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1)] =
                ConsoleCell(screen.At(column, row));
    }
}

bool ShowsNothing(const Cell& cell)
{
    constexpr std::uint8_t NullGlyph = 0x00;
    constexpr std::uint8_t Space = 0x20;
    constexpr std::uint8_t NonBreakingSpace = 0xFF;
    const bool blankGlyph = cell.character == NullGlyph || cell.character == Space || cell.character == NonBreakingSpace;
    return blankGlyph && (cell.attribute & (AttributeBackgroundMask | AttributeBlinkMask)) == 0;
}

int LastShowingColumn(const TextScreen& screen, int row)
{
    int column = ScreenColumns;
    while (column >= 1 && ShowsNothing(screen.At(column, row)))
        --column;
    return column;
}

int ResumeRow(const TextScreen& screen)
{
    int lastShowing = ScreenRows;
    while (lastShowing >= 1 && LastShowingColumn(screen, lastShowing) == 0)
        --lastShowing;
    // Text on row 25 gives 26, one past the screen.
    return std::max(screen.CursorRow(), lastShowing + 1);
}

}  // namespace platform::windows

#include "platform/host/posix/terminal_final_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::posix {
namespace {

bool Blank(const Cell& cell, const Appearance& appearance)
{
    constexpr std::uint8_t NullGlyph = 0x00;
    constexpr std::uint8_t Space = 0x20;
    constexpr std::uint8_t NonBreakingSpace = 0xFF;
    const bool blankGlyph = cell.character == NullGlyph || cell.character == Space ||
                            cell.character == NonBreakingSpace || appearance.hidden;
    const bool plainBackground = (cell.attribute & AttributeBackgroundMask) == 0;
    return blankGlyph && plainBackground;
}

}  // namespace

void PutFinalScreen(TerminalOutput& out, const TextScreen& screen, TerminalGlyphSet& glyphs,
                    const AppearanceTable& appearances, int columns)
{
    // Without "eat newline glitch" a full row would wrap before its line end.
    const TerminalCapabilities& terminal = out.Capabilities();
    const bool wrapsAtOnce = terminal.wrapsAtMargin && !terminal.wrapIsDeferred;
    const int width = std::min(ScreenColumns, wrapsAtOnce ? columns - 1 : columns);

    // The last column of each row that shows anything, 0 for none: most
    // rows are all blank, as a cleared screen leaves them.
    static constexpr std::array<Cell, ScreenColumns> ClearedRow = [] {
        std::array<Cell, ScreenColumns> row{};
        row.fill(BlankCell);
        return row;
    }();
    std::array<int, ScreenRows + 1> lastShowing{};
    for (int row = 1; row <= ScreenRows; ++row) {
        if (std::memcmp(screen.Row(row).data(), ClearedRow.data(), sizeof ClearedRow) == 0)
            continue;
        int last = ScreenColumns;
        while (last >= 1 && Blank(screen.At(last, row), appearances[screen.At(last, row).attribute]))
            --last;
        lastShowing[static_cast<std::size_t>(row)] = last;
    }
    // The shell carries on at column 1 of the cursor's row, as a program
    // ending on the PC leaves DOS's prompt there; a row that shows anything
    // is not written over, so then it carries on below the last such row.
    int lastRow = ScreenRows;
    while (lastRow >= 1 && lastShowing[static_cast<std::size_t>(lastRow)] == 0)
        --lastRow;
    const int resumeRow = std::max(screen.CursorRow(), lastRow + 1);

    for (int row = 1; row < resumeRow; ++row) {
        int lastColumn = lastShowing[static_cast<std::size_t>(row)];
        if (lastColumn > width) {
            lastColumn = width;
            while (lastColumn >= 1 && Blank(screen.At(lastColumn, row), appearances[screen.At(lastColumn, row).attribute]))
                --lastColumn;
        }
        for (int column = 1; column <= lastColumn; ++column) {
            const Cell& cell = screen.At(column, row);
            const Appearance& appearance = appearances[cell.attribute];
            out.SetAppearance(appearance);
            out.Glyph(appearance.hidden ? U' ' : glyphs[cell.character]);
        }
        out.ResetAppearance();
        out.Text("\r\n");
    }
    out.Put(terminal.showCursor);
}

}  // namespace platform::posix

#include "platform/host/posix/terminal_painter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform::posix {
namespace {

// Unchanged cells between two changes of a row that are written again
// rather than moved over: a cursor address costs about as many bytes.
constexpr int RunGap = 8;

// In a window larger than this, what lies beyond it is left as the clear
// left it, on a terminal whose clear does not fill in the background: a
// huge window would otherwise take megabytes of blanks at every resize.
constexpr WindowSize LargestPaintedWindow{128, 256};

// The columns of `row` the painter may write: all of them but the window's
// bottom-right cell, where a terminal that wraps at once would scroll the
// whole window up by a row.
int WritableColumns(const TerminalCapabilities& terminal, int row, WindowSize window)
{
    const bool scrollsThere = terminal.wrapsAtMargin && !terminal.wrapIsDeferred;
    return row == window.rows && scrollsThere ? window.columns - 1 : window.columns;
}

}  // namespace

void TerminalPainter::MoveTo(int row, int column)
{
    if (row == cursorRow_ && column == cursorColumn_)
        return;
    out_.MoveTo(row, column);
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalPainter::PaintBlank(int row, int first, int last)
{
    if (first > last)
        return;
    MoveTo(row, first);
    out_.SetAppearance(appearances_[DefaultAttribute]);
    out_.Text(std::string(static_cast<std::size_t>(last - first + 1), ' '));
    cursorColumn_ = last + 1;
}

void TerminalPainter::DrawWhole(WindowSize window, int noticeRow)
{
    const TerminalCapabilities& terminal = out_.Capabilities();
    // The clear fills the window in the background set, where the terminal's
    // clear does so: the PC's normal black around the picture.
    out_.SetAppearance(appearances_[DefaultAttribute]);
    if (terminal.clearScreen != nullptr) {
        out_.Put(terminal.clearScreen, window.rows);
    } else {
        out_.MoveTo(1, 1);
        out_.Put(terminal.clearToScreenEnd, window.rows);
    }
    cursorRow_ = 1;
    cursorColumn_ = 1;
    shown_.Reset();
    const bool monochrome = appearances_[DefaultAttribute].background < 0;
    cellsKnown_ = monochrome || terminal.backgroundErases;
    if (!cellsKnown_) {
        // The clear left the terminal's own background: what lies around
        // the picture is painted in the PC's.
        const int rows = std::min(window.rows, LargestPaintedWindow.rows);
        const int columns = std::min(window.columns, LargestPaintedWindow.columns);
        for (int row = 1; row <= rows; ++row) {
            if (row != noticeRow)
                PaintBlank(row, row <= ScreenRows ? ScreenColumns + 1 : 1,
                           std::min(columns, WritableColumns(terminal, row, window)));
        }
    }
    if (noticeRow == 0)
        return;
    // A window too small for the screen says so on the row below the
    // picture, or on its own last row when the picture does not end above it.
    const std::string notice = TooSmallNotice(window).substr(
        0, static_cast<std::size_t>(std::max(0, WritableColumns(terminal, noticeRow, window))));
    MoveTo(noticeRow, 1);
    Appearance reversed = appearances_[DefaultAttribute];
    reversed.reverse = true;
    out_.SetAppearance(reversed);
    out_.Text(notice);
    cursorColumn_ = static_cast<int>(notice.size()) + 1;
    if (!cellsKnown_)
        PaintBlank(noticeRow, cursorColumn_,
                   std::min(LargestPaintedWindow.columns, WritableColumns(terminal, noticeRow, window)));
    if (cursorColumn_ > window.columns)
        cursorRow_ = 0;
}

void TerminalPainter::DrawCells(const TextScreen& screen, int row, int first, int last, WindowSize window)
{
    const TerminalCapabilities& terminal = out_.Capabilities();
    // The window's bottom-right cell, on a terminal that would scroll as it
    // is written: with the margin's wrap off around it, or not at all.
    bool marginOff = false;
    if (last == window.columns && WritableColumns(terminal, row, window) < last) {
        if (terminal.marginsOff != nullptr && terminal.marginsOn != nullptr)
            marginOff = true;
        else
            --last;
    }
    if (first > last)
        return;
    MoveTo(row, first);
    for (int column = first; column <= last; ++column) {
        const Cell& cell = screen.At(column, row);
        const Appearance& appearance = appearances_[cell.attribute];
        out_.SetAppearance(appearance);
        if (marginOff && column == last)
            out_.Put(terminal.marginsOff);
        out_.Glyph(appearance.hidden ? U' ' : glyphs_[cell.character]);
        if (marginOff && column == last)
            out_.Put(terminal.marginsOn);
    }
    // Past the window's last column the terminal's cursor waits to wrap, or has wrapped.
    cursorColumn_ = last + 1;
    if (last >= window.columns)
        cursorRow_ = 0;
}

void TerminalPainter::DrawRow(const TextScreen& screen, int row, int columns, WindowSize window)
{
    // Most rows of most pictures are as the terminal shows them already.
    if (cellsKnown_ && std::memcmp(screen.Row(row).data(), shown_.Row(row).data(),
                                   static_cast<std::size_t>(columns) * sizeof(Cell)) == 0)
        return;
    auto changed = [&](int column) { return !cellsKnown_ || screen.At(column, row) != shown_.At(column, row); };
    for (int column = 1; column <= columns;) {
        if (!changed(column)) {
            ++column;
            continue;
        }
        int last = column;
        for (int next = column + 1; next <= columns && next - last <= RunGap; ++next) {
            if (changed(next))
                last = next;
        }
        DrawCells(screen, row, column, last, window);
        column = last + 1;
    }
}

void TerminalPainter::PlaceCursor(const TextScreen& screen, WindowSize window, int noticeRow)
{
    const TerminalCapabilities& terminal = out_.Capabilities();
    const int row = screen.CursorRow();
    const int column = screen.CursorColumn();
    const bool inSight = row <= std::min(window.rows, ScreenRows) && row != noticeRow && column <= window.columns;
    if (inSight) {
        MoveTo(row, column);
        if (!cursorStateKnown_ || !cursorShown_)
            out_.Put(terminal.showCursor);
    } else if (!cursorStateKnown_ || cursorShown_) {
        out_.Put(terminal.hideCursor);  // better none than one in the wrong place
    }
    cursorShown_ = inSight;
    cursorStateKnown_ = true;
}

void TerminalPainter::Draw(const TextScreen& screen, WindowSize window)
{
    const int noticeRow = TooSmall(window) ? std::min(window.rows, ScreenRows + 1) : 0;
    if (!known_) {
        DrawWhole(window, noticeRow);
        cursorStateKnown_ = false;
    }
    const int rows = std::min(window.rows, ScreenRows);
    const int columns = std::min(window.columns, ScreenColumns);
    for (int row = 1; row <= rows; ++row) {
        if (row != noticeRow)
            DrawRow(screen, row, columns, window);
    }
    shown_ = screen;
    cellsKnown_ = true;
    known_ = true;
    PlaceCursor(screen, window, noticeRow);
}

}  // namespace platform::posix

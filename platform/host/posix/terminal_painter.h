#pragma once

// The PC screen drawn on the terminal: in its top-left 80 x 25, cut to a
// smaller window (whose notice says what it lacks), with what lies around
// it in a larger one blank in the PC's normal colours. It keeps what the
// terminal shows, so a picture sends only the cells that changed, a run
// per stretch of a row, and a cursor that moved alone is one move.

#include "platform/console/text_screen.h"
#include "platform/host/posix/terminal_colors.h"
#include "platform/host/posix/terminal_glyphs.h"
#include "platform/host/posix/terminal_output.h"
#include "platform/host/posix/terminal_window.h"

namespace platform::posix {

class TerminalPainter {
public:
    // The tables are read as they are when drawn.
    TerminalPainter(TerminalOutput& output, const AppearanceTable& appearances, TerminalGlyphSet& glyphs)
        : out_(output), appearances_(appearances), glyphs_(glyphs)
    {
    }

    // Puts `screen` into the output as the terminal in a window of `window`
    // needs it to show it; the caller flushes.
    void Draw(const TextScreen& screen, WindowSize window);
    // What the terminal shows is unknown (a resize, the shell's time while
    // the job was stopped): the next picture is drawn whole over a cleared window.
    void Forget() { known_ = false; }

private:
    void DrawWhole(WindowSize window, int noticeRow);
    void DrawRow(const TextScreen& screen, int row, int columns, WindowSize window);
    void DrawCells(const TextScreen& screen, int row, int first, int last, WindowSize window);
    void PlaceCursor(const TextScreen& screen, WindowSize window, int noticeRow);
    void PaintBlank(int row, int first, int last);
    void MoveTo(int row, int column);

    TerminalOutput& out_;
    const AppearanceTable& appearances_;
    TerminalGlyphSet& glyphs_;
    bool known_ = false;
    TextScreen shown_;  // what the terminal shows of the picture, once known_
    bool cellsKnown_ = false;  // after a clear: every cell blank in the normal colours
    // Where the terminal's cursor stands, 0 when not known; whether it shows.
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    bool cursorShown_ = true;
    bool cursorStateKnown_ = false;
};

}  // namespace platform::posix

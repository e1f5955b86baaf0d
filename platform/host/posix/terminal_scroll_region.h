#pragma once

// The terminal's scroll region, the rows a line feed on its last row
// scrolls. ncurses sets it to the rows it is told of when it starts and
// leaves it so when it ends; in a window taller than that the console sets
// it itself.

namespace platform::posix {

enum class CursorAfterwards {
    Kept,    // where it stood, with the terminal's saved-cursor slot
    Anywhere,  // the caller places it; the slot stays as it was
};

// Sets the scroll region of the terminal set up last to its rows 1 to
// `rows`; nothing where the terminal has no scroll region. Written straight
// to standard output, which ncurses shares: only between two of its
// updates, which write all they have before they return. Leaving the
// second screen puts the cursor back from the slot that keeping it uses,
// so on the second screen the cursor is not kept.
void SetScrollRegion(int rows, CursorAfterwards cursor);

}  // namespace platform::posix

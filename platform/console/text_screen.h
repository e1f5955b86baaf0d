#pragma once

// The 80 x 25 text screen of a PC, held in memory: the one truth of what the
// program shows. Each cell holds a code page 437 byte and a text attribute
// (bits 0-3 foreground, 4-6 background, 7 blink). Backends only display it.

#include <array>
#include <cstdint>
#include <span>

#include "platform/console/screen_size.h"

namespace platform {

inline constexpr std::uint8_t AttributeForegroundMask = 0x0F;
inline constexpr std::uint8_t AttributeBackgroundMask = 0x70;
inline constexpr std::uint8_t AttributeBlinkMask = 0x80;
inline constexpr std::uint8_t DefaultAttribute = 0x07;  // light gray on black

// Plain bytes, so that a screen of them is set up with one fill rather
// than cell by cell.
struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
    friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "rows of cells compare byte for byte");

// A blank in the normal attribute: what a screen starts with.
inline constexpr Cell BlankCell{' ', DefaultAttribute};

class TextScreen {
public:
    TextScreen() { Reset(); }

    void Reset();

    // Positions are 1-based (column, row). A move outside the screen is ignored.
    void MoveCursor(int column, int row);
    int CursorColumn() const { return column_; }
    int CursorRow() const { return row_; }

    std::uint8_t Attribute() const { return attribute_; }
    void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
    // Below 16: sets the foreground and clears blink; 16 or more: v mod 16 and blink.
    void SetForeground(std::uint8_t value);
    // Sets the background to v mod 8; foreground and blink stay.
    void SetBackground(std::uint8_t value);

    // Whole screen in the current attribute, cursor to (1, 1).
    void Clear();
    // From the cursor to column 80 in the current attribute; the cursor stays.
    void ClearToLineEnd();

    // Writes one glyph at the cursor and advances; after column 80 the cursor
    // goes to column 1 of the next row, and below row 25 the screen scrolls.
    void PutGlyph(std::uint8_t character);
    void CarriageReturn();
    void LineFeed();  // next row, scrolling at the bottom
    void Backspace(); // one column left, stopping at column 1
    void LineEnd() { CarriageReturn(); LineFeed(); }

    const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
    // The row's cells, column 1 first: for comparing rows whole.
    std::span<const Cell, ScreenColumns> Row(int row) const
    {
        return std::span<const Cell, ScreenColumns>(&cells_[Index(1, row)], ScreenColumns);
    }

    // Changes whenever anything visible changes, so a backend draws only when needed.
    std::uint64_t Version() const { return version_; }

private:
    static int Index(int column, int row) { return (row - 1) * ScreenColumns + (column - 1); }
    void ScrollUp();
    void Touch() { ++version_; }

    std::array<Cell, ScreenColumns * ScreenRows> cells_;
    int column_ = 1;
    int row_ = 1;
    std::uint8_t attribute_ = DefaultAttribute;
    std::uint64_t version_ = 0;
};

}  // namespace platform

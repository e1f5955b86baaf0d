#include "platform/console/text_screen.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// A screen of blanks, copied whole into a screen that starts or resets.
constexpr std::array<Cell, ScreenColumns * ScreenRows> BlankScreen = [] {
    std::array<Cell, ScreenColumns * ScreenRows> cells{};
    cells.fill(BlankCell);
    return cells;
}();

}  // namespace

void TextScreen::Reset()
{
    std::memcpy(cells_.data(), BlankScreen.data(), sizeof cells_);
    column_ = 1;
    row_ = 1;
    attribute_ = DefaultAttribute;
    Touch();
}

void TextScreen::MoveCursor(int column, int row)
{
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows)
        return;
    column_ = column;
    row_ = row;
    Touch();
}

void TextScreen::SetForeground(std::uint8_t value)
{
    std::uint8_t attribute = attribute_ & AttributeBackgroundMask;
    attribute |= value & AttributeForegroundMask;
    // Tests the whole value, not the masked one: 28 on 17h gives 10h + 0Ch + 80h = 9Ch.
    if (value >= 16)
        attribute |= AttributeBlinkMask;
    attribute_ = attribute;
}

void TextScreen::SetBackground(std::uint8_t value)
{
    const auto background = static_cast<std::uint8_t>((value % 8) << 4);
    attribute_ = static_cast<std::uint8_t>((attribute_ & ~AttributeBackgroundMask) | background);
}

void TextScreen::Clear()
{
    // One row filled and copied to the others: a fill cell by cell costs
    // several times as much.
    std::fill_n(cells_.begin(), ScreenColumns, Cell{' ', attribute_});
    for (int row = 2; row <= ScreenRows; ++row)
        std::memcpy(&cells_[Index(1, row)], cells_.data(), sizeof(Cell) * ScreenColumns);
    column_ = 1;
    row_ = 1;
    Touch();
}

void TextScreen::ClearToLineEnd()
{
    for (int column = column_; column <= ScreenColumns; ++column)
        cells_[Index(column, row_)] = Cell{' ', attribute_};
    Touch();
}

void TextScreen::PutGlyph(std::uint8_t character)
{
    cells_[Index(column_, row_)] = Cell{character, attribute_};
    // The wrap happens at once, so column 81 is never left behind for the next write to index.
    if (++column_ > ScreenColumns) {
        column_ = 1;
        LineFeed();
    }
    Touch();
}

void TextScreen::CarriageReturn()
{
    column_ = 1;
    Touch();
}

void TextScreen::LineFeed()
{
    if (row_ < ScreenRows)
        ++row_;
    else
        ScrollUp();
    Touch();
}

void TextScreen::Backspace()
{
    column_ = std::max(1, column_ - 1);
    Touch();
}

// Copying forward is sound although the ranges overlap, because the destination starts before the
// source. The cursor stays put, and LineFeed raises the version.
void TextScreen::ScrollUp()
{
    // The PC BIOS fills the new bottom row in the attribute in force.
    std::copy(cells_.begin() + ScreenColumns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - ScreenColumns, cells_.end(), Cell{' ', attribute_});
}

}  // namespace platform

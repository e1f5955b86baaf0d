#include "platform/console/text_screen.h"

#include <algorithm>

namespace platform {

void TextScreen::Reset()
{
    cells_ = Blank;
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

void TextScreen::SetAttribute(std::uint8_t attribute)
{
    attribute_ = attribute;
}

void TextScreen::SetForeground(std::uint8_t value)
{
    std::uint8_t attribute = attribute_ & AttributeBackgroundMask;
    attribute |= value & AttributeForegroundMask;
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
    cells_.fill(Cell{' ', attribute_});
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

void TextScreen::ScrollUp()
{
    // The PC BIOS fills the new bottom row in the attribute in force.
    std::copy(cells_.begin() + ScreenColumns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - ScreenColumns, cells_.end(), Cell{' ', attribute_});
}

}  // namespace platform

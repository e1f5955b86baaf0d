/*
 * Drives a TextScreen directly and checks cells, cursor and attribute after moves, wrapping,
 * scrolling, colour changes and clearing. Write sends text through PutGlyph, and RowText reads a
 * row back for comparison.
 */
#include "platform/console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Trailing blanks are cut, so a cleared row reads as "". Attributes do not show here and are
// checked through At.
std::string RowText(const TextScreen& screen, int row)
{
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column)
        text.push_back(static_cast<char>(screen.At(column, row).character));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void Write(TextScreen& screen, const std::string& text)
{
    for (char c : text)
        screen.PutGlyph(static_cast<std::uint8_t>(c));
}

TEST(TextScreenTest, MoveOutsideTheScreenLeavesTheCursor)
{
    TextScreen screen;
    screen.MoveCursor(10, 5);
    // The first four pairs each cross one edge by a single step; the last is outside in both
    // directions. Both coordinates are checked, since a bad column must not let a good row
    // through.
    for (const auto& [column, row] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}}) {
        screen.MoveCursor(column, row);
        EXPECT_EQ(screen.CursorColumn(), 10);
        EXPECT_EQ(screen.CursorRow(), 5);
    }
    screen.MoveCursor(80, 25);
    EXPECT_EQ(screen.CursorColumn(), 80);
    EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(TextScreenTest, OutputWrapsAfterColumn80)
{
    TextScreen screen;
    screen.MoveCursor(79, 1);
    // 'a' and 'b' fill columns 79 and 80. The wrap after 'b' puts 'c' at (1, 2) and leaves the
    // cursor at (2, 2).
    Write(screen, "abc");
    EXPECT_EQ(screen.At(79, 1).character, 'a');
    EXPECT_EQ(screen.At(80, 1).character, 'b');
    EXPECT_EQ(screen.At(1, 2).character, 'c');
    EXPECT_EQ(screen.CursorColumn(), 2);
    EXPECT_EQ(screen.CursorRow(), 2);
}

TEST(TextScreenTest, BelowRow25TheScreenScrollsInTheCurrentAttribute)
{
    TextScreen screen;
    Write(screen, "top");
    screen.MoveCursor(1, 25);
    Write(screen, "bottom");
    // Set after "bottom" is written, so 1Eh can reach row 25 only through the scroll that LineEnd
    // causes there.
    screen.SetAttribute(0x1E);
    screen.LineEnd();
    EXPECT_EQ(RowText(screen, 1), "");
    EXPECT_EQ(RowText(screen, 24), "bottom");
    EXPECT_EQ(screen.At(1, 25).attribute, 0x1E);
    EXPECT_EQ(screen.CursorRow(), 25);
    EXPECT_EQ(screen.CursorColumn(), 1);

    // Writing the last cell wraps at once, as the PC's teletype output does.
    screen.MoveCursor(80, 25);
    // The glyph lands at (80, 25), then the wrap scrolls it up, so it is found in row 24 while the
    // cursor stays on row 25.
    screen.PutGlyph('z');
    EXPECT_EQ(screen.At(80, 24).character, 'z');
    EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(TextScreenTest, ForegroundAndBackgroundFollowThePcBitRules)
{
    struct Case {
        std::uint8_t start;
        bool foreground;
        std::uint8_t value;
        std::uint8_t expected;
    };
    // Two of the sums: 87h is 135, so 17h keeps 10h, takes 07h and gains 80h, giving 97h.
    // Background 2 on 9Eh keeps 8Eh and adds 20h, giving AEh.
    for (const Case& c : {
             Case{0x17, true, 14, 0x1E},   // keeps the background
             Case{0x97, true, 14, 0x1E},   // below 16 clears blink
             Case{0x17, true, 16 + 12, 0x9C},
             Case{0x17, true, 0x87, 0x97},  // mod 16 plus blink
             Case{0x9E, false, 2, 0xAE},   // keeps foreground and blink
             Case{0x07, false, 9, 0x17},   // mod 8
             Case{0x07, false, 255, 0x77},
         }) {
        TextScreen screen;
        screen.SetAttribute(c.start);
        if (c.foreground)
            screen.SetForeground(c.value);
        else
            screen.SetBackground(c.value);
        // The casts to int make a failure print numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(screen.Attribute(), c.expected) << std::hex << int(c.start) << " " << int(c.value);
    }
}

TEST(TextScreenTest, ClearingUsesTheCurrentAttribute)
{
    TextScreen screen;
    Write(screen, "hello world");
    screen.SetAttribute(0x4F);
    // Column 6 is the blank after "hello". Clearing includes the cursor's own cell, so column 6
    // takes 4Fh while column 5 keeps the default.
    screen.MoveCursor(6, 1);
    screen.ClearToLineEnd();
    EXPECT_EQ(RowText(screen, 1), "hello");
    EXPECT_EQ(screen.At(6, 1).attribute, 0x4F);
    EXPECT_EQ(screen.At(80, 1).attribute, 0x4F);
    EXPECT_EQ(screen.At(5, 1).attribute, DefaultAttribute);
    EXPECT_EQ(screen.CursorColumn(), 6);

    screen.MoveCursor(30, 10);
    screen.Clear();
    EXPECT_EQ(RowText(screen, 1), "");
    EXPECT_EQ(screen.At(40, 20).attribute, 0x4F);
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(screen.CursorRow(), 1);
}

}  // namespace
}  // namespace platform

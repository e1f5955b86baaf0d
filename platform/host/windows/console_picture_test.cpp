// The PC screen in the console's cells, and what of it the last picture keeps.

#include <gtest/gtest.h>

#include "platform/host/windows/console_picture.h"

namespace platform::windows {
namespace {

struct CellCase {
    std::uint8_t character;
    std::uint8_t attribute;
    WCHAR glyph;
    WORD attributes;
};

class ConsoleCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(ConsoleCellTest, KeepsTheAttributeAndDrawsTheGlyph)
{
    const CellCase& cell = GetParam();
    const CHAR_INFO info = ConsoleCell(Cell{cell.character, cell.attribute});
    EXPECT_EQ(info.Char.UnicodeChar, cell.glyph);
    EXPECT_EQ(info.Attributes, cell.attributes);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ConsoleCellTest,
    ::testing::Values(
        CellCase{'A', 0x07, L'A', FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE},
        // Yellow on blue: bright brown foreground, blue background.
        CellCase{'x', 0x1E, L'x', FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE},
        // Red on cyan, as the error prompt has it.
        CellCase{'!', 0x34, L'!', FOREGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE},
        // Blink is the bright background the console shows instead.
        CellCase{'B', 0x87, L'B', FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | BACKGROUND_INTENSITY},
        CellCase{'C', 0xCF, L'C',
                 FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY | BACKGROUND_RED |
                     BACKGROUND_INTENSITY},
        // Code page 437's pictures, control bytes included, as UTF-16.
        CellCase{0x00, 0x07, L' ', 0x07},
        CellCase{0x01, 0x07, L'\x263A', 0x07},
        CellCase{0x07, 0x07, L'\x2022', 0x07},
        CellCase{0x0D, 0x07, L'\x266A', 0x07},
        CellCase{0x1B, 0x07, L'\x2190', 0x07},
        CellCase{0x7F, 0x07, L'\x2302', 0x07},
        CellCase{0x82, 0x07, L'\x00E9', 0x07},
        CellCase{0xB0, 0x07, L'\x2591', 0x07},
        CellCase{0xDB, 0x07, L'\x2588', 0x07},
        CellCase{0xFF, 0x07, L'\x00A0', 0x07}));

TEST(ConsoleCells, FollowTheScreenRowByRow)
{
    TextScreen screen;
    screen.MoveCursor(80, 1);
    screen.SetAttribute(0x1F);
    screen.PutGlyph('a');  // the last cell of row 1; the cursor wraps to row 2
    screen.PutGlyph('b');
    screen.MoveCursor(79, 25);  // not the last cell: writing there scrolls
    screen.SetAttribute(0x4E);
    screen.PutGlyph('z');
    ConsoleCells cells{};
    DrawCells(screen, cells);
    EXPECT_EQ(cells[79].Char.UnicodeChar, L'a');
    EXPECT_EQ(cells[79].Attributes, 0x1F);
    EXPECT_EQ(cells[80].Char.UnicodeChar, L'b');
    EXPECT_EQ(cells[24 * 80 + 78].Char.UnicodeChar, L'z');
    EXPECT_EQ(cells[24 * 80 + 78].Attributes, 0x4E);
    EXPECT_EQ(cells[1].Char.UnicodeChar, L' ');
    EXPECT_EQ(cells[1].Attributes, 0x07);
}

// What the last picture keeps: rows above where the prompt carries on, each
// up to its last cell that shows anything.
struct FinalCase {
    const char* name;
    void (*draw)(TextScreen&);
    int resumeRow;
    int lastColumnOfRow5;
};

std::ostream& operator<<(std::ostream& out, const FinalCase& final)
{
    return out << final.name;
}

class FinalScreenTest : public ::testing::TestWithParam<FinalCase> {};

TEST_P(FinalScreenTest, KeepsTheRowsThatShowSomething)
{
    TextScreen screen;
    GetParam().draw(screen);
    EXPECT_EQ(ResumeRow(screen), GetParam().resumeRow);
    EXPECT_EQ(LastShowingColumn(screen, 5), GetParam().lastColumnOfRow5);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FinalScreenTest,
    ::testing::Values(
        // The normal end: the message on row 5, the cursor below it.
        FinalCase{"closing message",
                  [](TextScreen& s) {
                      s.MoveCursor(2, 5);
                      for (char c : std::string_view("RTTY Output mode disabled"))
                          s.PutGlyph(static_cast<std::uint8_t>(c));
                      s.LineEnd();
                  },
                  6, 26},
        FinalCase{"empty screen, cursor at the top", [](TextScreen&) {}, 1, 0},
        FinalCase{"cursor below the text",
                  [](TextScreen& s) {
                      s.MoveCursor(1, 5);
                      s.PutGlyph('x');
                      s.MoveCursor(1, 12);
                  },
                  12, 1},
        // A coloured background shows even where nothing is written.
        FinalCase{"coloured blank row",
                  [](TextScreen& s) {
                      s.SetAttribute(0x10);
                      s.MoveCursor(1, 5);
                      s.ClearToLineEnd();
                      s.MoveCursor(1, 1);
                  },
                  6, 80},
        // So does a blinking blank, as the bright background it is drawn with.
        FinalCase{"blinking blank",
                  [](TextScreen& s) {
                      s.SetAttribute(0x87);
                      s.MoveCursor(40, 5);
                      s.PutGlyph(' ');
                      s.SetAttribute(0x07);
                      s.MoveCursor(1, 1);
                  },
                  6, 40},
        FinalCase{"text on the last row",
                  [](TextScreen& s) {
                      s.MoveCursor(1, 25);
                      s.PutGlyph('y');
                      s.MoveCursor(1, 1);
                  },
                  26, 0}),
    [](const ::testing::TestParamInfo<FinalCase>& param) {
        std::string name = param.param.name;
        for (char& c : name)
            if (c == ' ' || c == ',')
                c = '_';
        return name;
    });

}  // namespace
}  // namespace platform::windows

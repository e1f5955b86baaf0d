/*
 * Checks the logical colours, cursor steps, screen clears, bell and integer helpers against a
 * console provided by a rig. Colour tests go through ColorAfter, which sets the scheme and a
 * starting attribute, calls SetColor and reads the attribute back, so each expectation is one byte
 * holding blink, background and foreground. Clear tests first fill the screen in one attribute and
 * then clear in another, so that even a blank cell shows whether it was touched. UseColor is a
 * global shared by all of this, and the fixture returns it to 0 after each test.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/console.h"
#include "testing/rig.h"
#include "testing/test_keys.h"

namespace {

using platform::testing::Rig;
using ui_test::Attribute;

constexpr int Dash = -1;  // the scheme leaves this plane alone

// One logical colour with the PC colour numbers expected for each plane under either scheme. They
// are written out here rather than taken from screen.cpp, so a change to its table has to be
// repeated in this one.
struct ColorRow {
    LogicalColor color;
    int colorForeground;
    int colorBackground;
    int monoForeground;
    int monoBackground;
};

// Blink is left out because SetColor handles it apart from the scheme table. Dash occurs only in
// the background columns, which is why the foreground check has no case for it.
constexpr ColorRow ColorTable[] = {
    {Brown, 6, Dash, 7, Dash},         {LightGray, 7, Dash, 7, Dash},     {DarkGray, 8, Dash, 8, Dash},
    {Black, 0, 0, 0, 0},               {Red, 4, 4, 15, 7},                {LightBlue, 9, Dash, 15, Dash},
    {LightGreen, 10, Dash, 15, Dash},  {LightCyan, 11, Dash, 15, Dash},   {LightRed, 12, Dash, 15, Dash},
    {LightMagenta, 13, Dash, 15, Dash}, {Green, 2, 2, 15, 7},              {Yellow, 14, 6, 15, 7},
    {Blue, 1, 1, 15, 7},               {Magenta, 5, 5, 15, 7},            {Cyan, 3, 3, 7, 7},
    {White, 15, 7, 15, 7},
};

// Blinking, background 2, foreground 3: a foreground change must clear the
// blink bit and keep the background; a background change must keep both.
constexpr std::uint8_t StartAttribute = 0xA3;

class ScreenTest : public ::testing::Test {
protected:
    void TearDown() override { UseColor = 0; }

    // The resulting attribute stays on the console after the return, so a test can go on from it
    // with another SetColor.
    std::uint8_t ColorAfter(std::uint8_t useColor, std::uint8_t start, LogicalColor color, ColorPlane plane)
    {
        UseColor = useColor;
        // Set directly on the screen rather than through SetColor, so the start does not depend on
        // the function being tested.
        rig.Screen().SetAttribute(start);
        SetColor(color, plane);
        return TextAttribute();
    }

    Rig rig;
};

TEST_F(ScreenTest, SetColorMapsEveryColorThroughTheChosenScheme)
{
    for (const ColorRow& row : ColorTable) {
        SCOPED_TRACE(static_cast<int>(row.color));
        for (const std::uint8_t scheme : {0, 1}) {
            SCOPED_TRACE(scheme == 1 ? "colour scheme" : "monochrome scheme");
            const int foreground = scheme == 1 ? row.colorForeground : row.monoForeground;
            const int background = scheme == 1 ? row.colorBackground : row.monoBackground;

            // The mask 0x70 keeps the background and drops blink. For Yellow in the colour scheme,
            // 0xA3 gives 0x20 | 14 = 0x2E.
            const int expectedForeground = (StartAttribute & 0x70) | foreground;
            EXPECT_EQ(expectedForeground, ColorAfter(scheme, StartAttribute, row.color, Foreground));

            // The mask 0x8F keeps blink and the foreground: Yellow's background 6 gives 0x83 |
            // 0x60 = 0xE3. Dash must be caught before the shift, because -1 would set bits all
            // over the result.
            const int expectedBackground =
                background == Dash ? StartAttribute : (StartAttribute & 0x8F) | background << 4;
            EXPECT_EQ(expectedBackground, ColorAfter(scheme, StartAttribute, row.color, Background));
        }
    }
}

TEST_F(ScreenTest, SetColorIgnoresValuesOutsideItsTables)
{
    // Plain bytes instead of the enum types, so that the cases can hold values the enums do not
    // name.
    struct Case {
        std::uint8_t useColor;
        std::uint8_t color;
        std::uint8_t plane;
    };
    // The scheme table has entries 0 to 17, so 18 is the first colour past its end. Colour 0 and a
    // Blink background do have entries, but ones that leave the plane alone. A plane above 1
    // matches neither branch, and a UseColor above 1 stops SetColor at once.
    const Case cases[] = {
        {1, 0, Foreground},    {1, 18, Foreground}, {1, 255, Background}, {0, 0, Background},
        {0, 18, Foreground},   {1, Blue, 2},        {0, Blue, 255},       {2, Blue, Foreground},
        {255, Red, Background}, {1, Blink, Background}, {0, Blink, Background},
    };
    for (const Case& c : cases) {
        // The int conversions matter: a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "UseColor " << int(c.useColor) << " color " << int(c.color)
                                        << " plane " << int(c.plane));
        EXPECT_EQ(StartAttribute, ColorAfter(c.useColor, StartAttribute, static_cast<LogicalColor>(c.color),
                                             static_cast<ColorPlane>(c.plane)));
    }
}

TEST_F(ScreenTest, BlinkTogglesTheBlinkBitExceptOnAColoredBackground)
{
    struct Case {
        std::uint8_t start;
        std::uint8_t expected;
    };
    // SetColor adds 0x80 in 8 bits. From 0x87 the sum wraps to 0x07, below 16, so blink goes; from
    // 0x97 it wraps to 0x17, and the background bit in it turns blink on again.
    const Case cases[] = {
        {0x17, 0x97},  // light gray on blue gains blink
        {0x07, 0x87},
        {0x87, 0x07},  // blinking on black: blink goes
        {0x97, 0x97},  // blinking on blue: stays as it is
    };
    for (const std::uint8_t scheme : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scheme " << int(scheme) << " start " << int(c.start));
            EXPECT_EQ(c.expected, ColorAfter(scheme, c.start, Blink, Foreground));
        }
    }
}

TEST_F(ScreenTest, AnyLaterForegroundClearsBlink)
{
    EXPECT_EQ(0x97, ColorAfter(1, 0x17, Blink, Foreground));
    SetColor(Yellow, Foreground);
    // Yellow is foreground 14 and background 1 stays, so only the blink bit of 0x97 is lost
    // besides the old foreground.
    EXPECT_EQ(0x1E, TextAttribute());
}

TEST_F(ScreenTest, CursorStepsStopAtTheEdges)
{
    struct Case {
        ScreenAction action;
        int column, row;
        int expectedColumn, expectedRow;
    };
    // Each direction is tried on its edge, where it must stay, and one step before or away from
    // it, where it must move. Actions 6 and 255 name no action and must leave the cursor alone.
    const Case cases[] = {
        {CursorUp, 5, 1, 5, 1},       {CursorUp, 5, 10, 5, 9},       {CursorDown, 5, 25, 5, 25},
        {CursorDown, 5, 24, 5, 25},   {CursorRight, 80, 3, 80, 3},   {CursorRight, 79, 3, 80, 3},
        {CursorLeft, 1, 3, 1, 3},     {CursorLeft, 2, 3, 1, 3},      {CursorUp, 1, 1, 1, 1},
        {CursorDown, 80, 25, 80, 25}, {static_cast<ScreenAction>(6), 7, 7, 7, 7},
        {static_cast<ScreenAction>(255), 7, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << int(c.action) << " from " << c.column << "," << c.row);
        MoveCursor(c.column, c.row);
        DoScreenAction(c.action);
        EXPECT_EQ(c.expectedColumn, CursorColumn());
        EXPECT_EQ(c.expectedRow, CursorRow());
    }
}

// Fills every cell with 'x' in FillAttribute. The bottom-right cell keeps a
// blank: writing there would scroll the screen. Its attribute still shows a clear.
constexpr std::uint8_t FillAttribute = 0x4E;
// Differs from FillAttribute in both planes, so a cleared cell cannot be taken for a filled one.
constexpr std::uint8_t ClearAttribute = 0x1F;

void FillScreen(Rig& rig)
{
    // Set before ClearScreen, because the bottom-right cell gets its attribute from that clear
    // alone.
    rig.Screen().SetAttribute(FillAttribute);
    ClearScreen();
    for (int row = 1; row <= ScreenHeight; ++row) {
        MoveCursor(1, row);
        WriteString(CountedString(std::string(row == ScreenHeight ? ScreenWidth - 1 : ScreenWidth, 'x')));
    }
}

TEST_F(ScreenTest, ClearToEndOfScreenClearsFromTheCursorDownAndPutsTheCursorBack)
{
    struct Case {
        int column, row;
    };
    // From 1,1 everything goes, from 80,25 just the last cell, and from 1,25 the bottom row. The
    // other two start inside a row, whose left part must survive.
    const Case cases[] = {{1, 1}, {80, 25}, {10, 24}, {40, 12}, {1, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.column << "," << c.row);
        FillScreen(rig);
        // Has to follow FillScreen, which leaves its own attribute current and the cursor on the
        // bottom row.
        rig.Screen().SetAttribute(ClearAttribute);
        MoveCursor(c.column, c.row);

        DoScreenAction(ClearToEndOfScreen);

        EXPECT_EQ(c.column, CursorColumn());
        EXPECT_EQ(c.row, CursorRow());
        int wrongCells = 0;
        for (int row = 1; row <= ScreenHeight; ++row) {
            for (int column = 1; column <= ScreenWidth; ++column) {
                // From 10,24 this keeps columns 1 to 9 of row 24 and expects the rest of that row
                // and all of row 25 to be cleared.
                const bool cleared = row > c.row || (row == c.row && column >= c.column);
                const bool bottomRight = row == ScreenHeight && column == ScreenWidth;
                // The bottom-right cell is blank either way, so only its attribute tells whether
                // the clear reached it.
                const char character = cleared || bottomRight ? ' ' : 'x';
                const std::uint8_t attribute = cleared ? ClearAttribute : FillAttribute;
                if (rig.Text(column, row, 1) != std::string(1, character) || rig.Attribute(column, row) != attribute) {
                    ADD_FAILURE() << "cell " << column << "," << row;
                    // The sixth wrong cell ends the whole test, so one bad clear cannot report up
                    // to 2000 cells.
                    if (++wrongCells > 5)
                        return;
                }
            }
        }
    }
}

TEST_F(ScreenTest, ClearToEndOfLineClearsTheRestOfTheRowOnly)
{
    FillScreen(rig);
    rig.Screen().SetAttribute(ClearAttribute);
    MoveCursor(10, 5);

    DoScreenAction(ClearToEndOfLine);

    EXPECT_EQ(10, CursorColumn());
    EXPECT_EQ(5, CursorRow());
    // Row drops trailing blanks, so nine characters mean that column 10 onwards is blank.
    EXPECT_EQ(std::string(9, 'x'), rig.Row(5));
    EXPECT_EQ(ClearAttribute, rig.Attribute(10, 5));
    EXPECT_EQ(ClearAttribute, rig.Attribute(80, 5));
    // Column 9 lies just left of the cursor: together with column 10 above, it pins the exact
    // start of the clear.
    EXPECT_EQ(FillAttribute, rig.Attribute(9, 5));
    EXPECT_EQ(std::string(80, 'x'), rig.Row(6));
    EXPECT_EQ(std::string(80, 'x'), rig.Row(4));
}

TEST_F(ScreenTest, BeepRingsWithoutMovingOrDrawing)
{
    // The corner is the hardest place to stay put, since a character drawn here would scroll the
    // screen.
    MoveCursor(80, 25);
    Beep();
    EXPECT_EQ(1, rig.Display().Bells());
    EXPECT_EQ(80, CursorColumn());
    EXPECT_EQ(25, CursorRow());
    for (int row = 1; row <= ScreenHeight; ++row)
        EXPECT_EQ("", rig.Row(row));
}

TEST(MinMaxTest, CompareAsSigned16BitIntegers)
{
    struct Case {
        std::int16_t a, b, min, max;
    };
    // The pairs of mixed sign would come out reversed in an unsigned comparison, where -1 counts
    // as 65535. The extremes show that the full 16-bit range is ordered correctly.
    const Case cases[] = {
        {-1, 1, -1, 1}, {1, -1, -1, 1}, {5, 5, 5, 5}, {-32768, 32767, -32768, 32767}, {0, -1, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.min, Min(c.a, c.b)) << c.a << ", " << c.b;
        EXPECT_EQ(c.max, Max(c.a, c.b)) << c.a << ", " << c.b;
    }
}

}  // namespace

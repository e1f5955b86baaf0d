#include "ui/screen.h"

#include <array>

#include "platform/dos/console.h"

std::uint8_t UseColor = 0;

namespace {

// The PC text-mode colour numbers. Backgrounds use 0 to 7.
constexpr std::uint8_t PcBlack = 0;
constexpr std::uint8_t PcBlue = 1;
constexpr std::uint8_t PcGreen = 2;
constexpr std::uint8_t PcCyan = 3;
constexpr std::uint8_t PcRed = 4;
constexpr std::uint8_t PcMagenta = 5;
constexpr std::uint8_t PcBrown = 6;
constexpr std::uint8_t PcLightGray = 7;
constexpr std::uint8_t PcDarkGray = 8;
constexpr std::uint8_t PcLightBlue = 9;
constexpr std::uint8_t PcLightGreen = 10;
constexpr std::uint8_t PcLightCyan = 11;
constexpr std::uint8_t PcLightRed = 12;
constexpr std::uint8_t PcLightMagenta = 13;
constexpr std::uint8_t PcYellow = 14;
constexpr std::uint8_t PcWhite = 15;

// What a monochrome monitor can tell apart.
constexpr std::uint8_t MonoNormal = PcLightGray;
constexpr std::uint8_t MonoDark = PcDarkGray;
constexpr std::uint8_t MonoBright = PcWhite;

// A plane the scheme leaves alone for this colour.
constexpr std::uint8_t NoColor = 0xFF;

// Adding this to the attribute flips its blink bit (bit 7).
constexpr std::uint8_t BlinkBit = 0x80;

struct SchemeEntry {
    std::uint8_t foreground;
    std::uint8_t background;
};

using Scheme = std::array<SchemeEntry, White + 1>;

// Indexed by LogicalColor; entry 0 is no colour. Blink is handled apart.
constexpr Scheme ColorScheme{{
    {NoColor, NoColor},           // (none)
    {NoColor, NoColor},           // Blink
    {PcBrown, NoColor},           // Brown
    {PcLightGray, NoColor},       // LightGray
    {PcDarkGray, NoColor},        // DarkGray
    {PcBlack, PcBlack},           // Black
    {PcRed, PcRed},               // Red
    {PcLightBlue, NoColor},       // LightBlue
    {PcLightGreen, NoColor},      // LightGreen
    {PcLightCyan, NoColor},       // LightCyan
    {PcLightRed, NoColor},        // LightRed
    {PcLightMagenta, NoColor},    // LightMagenta
    {PcGreen, PcGreen},           // Green
    {PcYellow, PcBrown},          // Yellow: a yellow background is brown
    {PcBlue, PcBlue},             // Blue
    {PcMagenta, PcMagenta},       // Magenta
    {PcCyan, PcCyan},             // Cyan
    {PcWhite, PcLightGray},       // White: a white background is light gray
}};

constexpr Scheme MonochromeScheme{{
    {NoColor, NoColor},           // (none)
    {NoColor, NoColor},           // Blink
    {MonoNormal, NoColor},        // Brown
    {MonoNormal, NoColor},        // LightGray
    {MonoDark, NoColor},          // DarkGray
    {PcBlack, PcBlack},           // Black
    {MonoBright, MonoNormal},     // Red
    {MonoBright, NoColor},        // LightBlue
    {MonoBright, NoColor},        // LightGreen
    {MonoBright, NoColor},        // LightCyan
    {MonoBright, NoColor},        // LightRed
    {MonoBright, NoColor},        // LightMagenta
    {MonoBright, MonoNormal},     // Green
    {MonoBright, MonoNormal},     // Yellow
    {MonoBright, MonoNormal},     // Blue
    {MonoBright, MonoNormal},     // Magenta
    {MonoNormal, MonoNormal},     // Cyan
    {MonoBright, MonoNormal},     // White
}};

// The cursor's row from the cursor on and every row below it.
void ClearScreenFrom(int column, int row)
{
    if (row > ScreenHeight)
        return;
    for (int clearedRow = row; clearedRow <= ScreenHeight; ++clearedRow) {
        if (clearedRow == row)
            MoveCursor(column, row);
        else
            MoveCursor(1, clearedRow);
        ClearToLineEnd();
    }
    MoveCursor(column, row);
}

}  // namespace

void SetColor(LogicalColor color, ColorPlane plane)
{
    const Scheme* scheme = nullptr;
    if (UseColor == 1)
        scheme = &ColorScheme;
    else if (UseColor == 0)
        scheme = &MonochromeScheme;
    else
        return;

    if (plane == Foreground && color == Blink) {
        // The blink bit comes in when it was clear. When it was set, the
        // value passed is the attribute without it: 16 or more (a coloured
        // background) sets blink again, below 16 (black background) clears it.
        SetForeground(static_cast<std::uint8_t>(TextAttribute() + BlinkBit));
        return;
    }
    if (color >= scheme->size())
        return;

    const SchemeEntry& entry = (*scheme)[color];
    if (plane == Foreground && entry.foreground != NoColor)
        SetForeground(entry.foreground);
    else if (plane == Background && entry.background != NoColor)
        SetBackground(entry.background);
}

void DoScreenAction(ScreenAction action)
{
    const std::int16_t column = CursorColumn();
    const std::int16_t row = CursorRow();
    switch (action) {
    case ClearToEndOfScreen:
        ClearScreenFrom(column, row);
        break;
    case ClearToEndOfLine:
        ClearToLineEnd();
        break;
    case CursorUp:
        MoveCursor(column, Max(1, static_cast<std::int16_t>(row - 1)));
        break;
    case CursorDown:
        MoveCursor(column, Min(ScreenHeight, static_cast<std::int16_t>(row + 1)));
        break;
    case CursorRight:
        MoveCursor(Min(ScreenWidth, static_cast<std::int16_t>(column + 1)), row);
        break;
    case CursorLeft:
        MoveCursor(Max(1, static_cast<std::int16_t>(column - 1)), row);
        break;
    default:
        break;
    }
}

void Beep()
{
    constexpr char BellCharacter = 7;
    WriteChar(BellCharacter);
}

std::int16_t Min(std::int16_t a, std::int16_t b)
{
    return a < b ? a : b;
}

std::int16_t Max(std::int16_t a, std::int16_t b)
{
    return a > b ? a : b;
}

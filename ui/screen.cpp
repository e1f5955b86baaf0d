#include "ui/screen.h"

#include <algorithm>
#include <array>

#include "platform/dos/console.h"

std::uint8_t UseColor = 0;

namespace {

// The PC text-mode colour numbers, 0 to 15. Backgrounds use 0 to 7.
enum PcColor : std::uint8_t {
    PcBlack,
    PcBlue,
    PcGreen,
    PcCyan,
    PcRed,
    PcMagenta,
    PcBrown,
    PcLightGray,
    PcDarkGray,
    PcLightBlue,
    PcLightGreen,
    PcLightCyan,
    PcLightRed,
    PcLightMagenta,
    PcYellow,
    PcWhite,
};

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

// Each logical colour under either scheme.
struct SchemeRow {
    SchemeEntry color;
    SchemeEntry monochrome;
};

// Indexed by LogicalColor; entry 0 is no colour. Blink is handled apart.
constexpr std::array<SchemeRow, White + 1> Schemes{{
    //  colour scheme                 monochrome scheme
    {{NoColor, NoColor},           {NoColor, NoColor}},        // (none)
    {{NoColor, NoColor},           {NoColor, NoColor}},        // Blink
    {{PcBrown, NoColor},           {MonoNormal, NoColor}},     // Brown
    {{PcLightGray, NoColor},       {MonoNormal, NoColor}},     // LightGray
    {{PcDarkGray, NoColor},        {MonoDark, NoColor}},       // DarkGray
    {{PcBlack, PcBlack},           {PcBlack, PcBlack}},        // Black
    {{PcRed, PcRed},               {MonoBright, MonoNormal}},  // Red
    {{PcLightBlue, NoColor},       {MonoBright, NoColor}},     // LightBlue
    {{PcLightGreen, NoColor},      {MonoBright, NoColor}},     // LightGreen
    {{PcLightCyan, NoColor},       {MonoBright, NoColor}},     // LightCyan
    {{PcLightRed, NoColor},        {MonoBright, NoColor}},     // LightRed
    {{PcLightMagenta, NoColor},    {MonoBright, NoColor}},     // LightMagenta
    {{PcGreen, PcGreen},           {MonoBright, MonoNormal}},  // Green
    {{PcYellow, PcBrown},          {MonoBright, MonoNormal}},  // Yellow: a yellow background is brown
    {{PcBlue, PcBlue},             {MonoBright, MonoNormal}},  // Blue
    {{PcMagenta, PcMagenta},       {MonoBright, MonoNormal}},  // Magenta
    {{PcCyan, PcCyan},             {MonoNormal, MonoNormal}},  // Cyan
    {{PcWhite, PcLightGray},       {MonoBright, MonoNormal}},  // White: a white background is light gray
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
    if (UseColor != 0 && UseColor != 1)
        return;

    if (plane == Foreground && color == Blink) {
        // The blink bit comes in when it was clear. When it was set, the
        // value passed is the attribute without it: 16 or more (a coloured
        // background) sets blink again, below 16 (black background) clears it.
        SetForeground(static_cast<std::uint8_t>(TextAttribute() + BlinkBit));
        return;
    }
    if (color >= Schemes.size())
        return;

    const SchemeEntry& entry = UseColor == 1 ? Schemes[color].color : Schemes[color].monochrome;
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
    WriteChar(ControlCharacter::Bell);
}

std::int16_t Min(std::int16_t a, std::int16_t b)
{
    return std::min(a, b);
}

std::int16_t Max(std::int16_t a, std::int16_t b)
{
    return std::max(a, b);
}

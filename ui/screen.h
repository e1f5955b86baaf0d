#pragma once

// The base of the text-screen user interface: logical colours mapped onto
// the console's text attribute through a colour or a monochrome scheme,
// clearing and one-step cursor moves clamped to an 80 x 25 screen, the bell,
// and two integer helpers.

#include <cstdint>

#include "platform/dos/console.h"

// The screen size every clamp assumes, the PC's; the console is never asked.
inline constexpr std::uint8_t ScreenWidth = platform::ScreenColumns;
inline constexpr std::uint8_t ScreenHeight = platform::ScreenRows;

enum LogicalColor : std::uint8_t {
    Blink = 1,
    Brown = 2,
    LightGray = 3,
    DarkGray = 4,
    Black = 5,
    Red = 6,
    LightBlue = 7,
    LightGreen = 8,
    LightCyan = 9,
    LightRed = 10,
    LightMagenta = 11,
    Green = 12,
    Yellow = 13,
    Blue = 14,
    Magenta = 15,
    Cyan = 16,
    White = 17,
};

enum ColorPlane : std::uint8_t {
    Foreground = 0,
    Background = 1,
};

enum ScreenAction : std::uint8_t {
    ClearToEndOfScreen = 0,
    ClearToEndOfLine = 1,
    CursorUp = 2,
    CursorDown = 3,
    CursorRight = 4,
    CursorLeft = 5,
};

// 1 selects the colour scheme, 0 the monochrome scheme; any other value makes
// SetColor do nothing. The monitor choice sets it once during start-up.
extern std::uint8_t UseColor;

// Changes one plane of the console's text attribute. Colours the scheme has
// no entry for leave the attribute as it is. Blink in the foreground toggles
// the blink bit (see screen.cpp for the one case where it does not).
void SetColor(LogicalColor color, ColorPlane plane);

// Clears to the end of the screen or of the line in the current attribute, or
// moves the cursor one step, never beyond the edges. The cursor ends where
// it started after either clear.
void DoScreenAction(ScreenAction action);

// Sounds the bell; nothing moves and nothing is drawn.
void Beep();

std::int16_t Min(std::int16_t a, std::int16_t b);
std::int16_t Max(std::int16_t a, std::int16_t b);

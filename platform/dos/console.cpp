/*
 * Gives the system's modules free functions for cursor, colours, keys and text over the current
 * console. Screen calls go through SteppedScreen, which steps the console before touching the
 * screen, so a break request can end the run inside even a plain cursor move. Text reading and
 * writing first check the pending I/O result and do nothing while a code is set; cursor, colour,
 * pause and raw key calls ignore it.
 */
#include "platform/dos/console.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console/console_core.h"
#include "platform/dos/io_result.h"
#include "platform/runtime/runtime.h"

using platform::CurrentConsole;
using platform::IoResultPending;

namespace {

// The screen, once the devices have caught up with the program.
platform::TextScreen& SteppedScreen()
{
    platform::Console& console = CurrentConsole();
    console.Step();
    return console.Screen();
}

}  // namespace

void MoveCursor(int column, int row)
{
    SteppedScreen().MoveCursor(column, row);
}

std::uint8_t CursorColumn()
{
    // The cast loses nothing: columns run from 1 to 80 and rows from 1 to 25.
    return static_cast<std::uint8_t>(SteppedScreen().CursorColumn());
}

std::uint8_t CursorRow()
{
    return static_cast<std::uint8_t>(SteppedScreen().CursorRow());
}

void ClearScreen()
{
    SteppedScreen().Clear();
}

void ClearToLineEnd()
{
    SteppedScreen().ClearToLineEnd();
}

std::uint8_t TextAttribute()
{
    return SteppedScreen().Attribute();
}

void SetForeground(std::uint8_t value)
{
    SteppedScreen().SetForeground(value);
}

void SetBackground(std::uint8_t value)
{
    SteppedScreen().SetBackground(value);
}

void Pause(std::uint16_t milliseconds)
{
    CurrentConsole().Pause(milliseconds);
}

bool KeyAvailable()
{
    return CurrentConsole().KeyAvailable();
}

std::uint8_t ReadRawKey()
{
    return CurrentConsole().ReadRawKey();
}

// The text channel: with an I/O result pending, reading and writing do nothing.

void WriteChar(char character)
{
    if (!IoResultPending())
        CurrentConsole().WriteChar(character);
}

void WriteString(const CountedString& text)
{
    if (!IoResultPending())
        CurrentConsole().WriteText(text.View());
}

void WriteLineEnd()
{
    if (!IoResultPending())
        SteppedScreen().LineEnd();
}

void WriteLine(const CountedString& text)
{
    WriteString(text);
    // Checks the pending code again by itself, so with one pending neither the text nor the line
    // end appears.
    WriteLineEnd();
}

void WriteInteger(long value, int width)
{
    char digits[32];
    const int length = std::snprintf(digits, sizeof digits, "%*ld", width, value);
    WriteString(std::string_view(digits, static_cast<std::size_t>(length)));
}

void WriteErrorLine(const CountedString& text)
{
    platform::DeferDiagnostic("rttyoff: " + std::string(text.View()));
}

void SayWhatWasDone(const CountedString& text)
{
    platform::NoteOutcome(text.View());
}

void ReadLine(CountedString& line)
{
    // Cleared before the pending check, so a skipped read leaves an empty line and not the
    // caller's old text.
    line.Clear();
    if (IoResultPending())
        return;
    // Sized to CountedString's capacity, so the copy into `line` cuts nothing.
    std::array<char, CountedString::Capacity> typed{};
    const std::size_t length = CurrentConsole().ReadLine(typed);
    line = CountedString(std::string_view(typed.data(), length));
}

void ReadChar(char& character)
{
    // Unlike ReadLine, a skipped read leaves the caller's character as it was.
    if (IoResultPending())
        return;
    std::array<char, CountedString::Capacity> typed{};
    const std::size_t length = CurrentConsole().ReadLine(typed);
    // The whole line is consumed: "yes" gives 'y' and the rest is dropped with the buffer.
    character = length == 0 ? '\r' : typed[0];
}

#include "platform/dos/console.h"

#include <string>

#include "platform/console/console_core.h"
#include "platform/dos/io_result.h"
#include "platform/runtime/runtime.h"

using platform::CurrentConsole;
using platform::IoResultPending;

void MoveCursor(int column, int row)
{
    CurrentConsole().MoveCursor(column, row);
}

std::uint8_t CursorColumn()
{
    return CurrentConsole().CursorColumn();
}

std::uint8_t CursorRow()
{
    return CurrentConsole().CursorRow();
}

void ClearScreen()
{
    CurrentConsole().ClearScreen();
}

void ClearToLineEnd()
{
    CurrentConsole().ClearToLineEnd();
}

std::uint8_t TextAttribute()
{
    return CurrentConsole().TextAttribute();
}

void SetForeground(std::uint8_t value)
{
    CurrentConsole().SetForeground(value);
}

void SetBackground(std::uint8_t value)
{
    CurrentConsole().SetBackground(value);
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
        CurrentConsole().WriteString(text.View());
}

void WriteLineEnd()
{
    if (!IoResultPending())
        CurrentConsole().WriteLineEnd();
}

void WriteLine(const CountedString& text)
{
    WriteString(text);
    WriteLineEnd();
}

void WriteInteger(long value, int width)
{
    if (!IoResultPending())
        CurrentConsole().WriteInteger(value, width);
}

void WriteErrorLine(const CountedString& text)
{
    platform::DeferDiagnostic("rttyoff: " + std::string(text.View()));
}

void ReadLine(CountedString& line)
{
    line.Clear();
    if (!IoResultPending())
        CurrentConsole().ReadLine(line);
}

void ReadChar(char& character)
{
    if (IoResultPending())
        return;
    CountedString line;
    CurrentConsole().ReadLine(line);
    character = line.Empty() ? '\r' : line[0];
}

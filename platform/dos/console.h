#pragma once

// The console as the system's modules see it: an 80 x 25 PC text screen with
// a cursor and a text attribute, the keyboard, and the standard input and
// output bound to them. Positions are 1-based (column, row). The screen's
// size and the control characters come with it.

#include <cstdint>

#include "platform/console/control_characters.h"
#include "platform/console/screen_size.h"
#include "platform/dos/counted_string.h"

// Leaves the cursor where it is when the position lies outside the screen.
void MoveCursor(int column, int row);
std::uint8_t CursorColumn();
std::uint8_t CursorRow();

// The whole screen in the current attribute; the cursor goes to (1, 1).
void ClearScreen();
// From the cursor to column 80 in the current attribute; the cursor stays.
void ClearToLineEnd();

// Bits 0-3 foreground, 4-6 background, 7 blink.
std::uint8_t TextAttribute();
// Keeps the background. Below 16 sets the foreground and clears blink;
// 16 or more sets v mod 16 and blink.
void SetForeground(std::uint8_t value);
// v mod 8; keeps the foreground and blink.
void SetBackground(std::uint8_t value);

// Sleeps; serial bytes arriving meanwhile are still taken in.
void Pause(std::uint16_t milliseconds);

// Does not wait.
bool KeyAvailable();
// Waits, no echo. An extended key gives 0, then its scan code on the next call.
std::uint8_t ReadRawKey();

// Standard output. Writes at the cursor in the current attribute, going on at
// column 1 of the next row after column 80 and scrolling below row 25.
// BEL sounds the bell and moves nothing; CR, LF and BS move the cursor.
void WriteChar(char character);
void WriteString(const CountedString& text);
void WriteLineEnd();
void WriteLine(const CountedString& text);
// Right-aligned in `width` characters; a longer number takes the room it needs.
void WriteInteger(long value, int width = 0);

// Standard error: one line, "rttyoff: " and `text`, written once the screen
// has been given back at the end of the run, so it never lands inside the
// drawn screen. Nothing of it shows on the screen.
void WriteErrorLine(const CountedString& text);

// What the run did, in one line ("model 535: H1 X0 H0 sent and taken"): on
// standard error at the end with --verbose, behind the port it used, and
// nowhere without it. The last one said stands.
void SayWhatWasDone(const CountedString& text);

// Standard input: a line typed at the cursor, echoed, ended by ENTER, which
// moves to column 1 of the next row. At most 255 characters.
void ReadLine(CountedString& line);
// The first character of a typed line, or CR when the line is empty.
void ReadChar(char& character);

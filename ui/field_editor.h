#pragma once

// A one-line text field between square brackets, edited in overwrite or
// insert mode. Wrong keys beep and show a short red message. Numeric mode
// admits only the characters of a number.
//
// Positions: row is zero-based (the field lies on screen row row + 1);
// column is the 1-based screen column of the '['. Text position p
// (1 ... width) is at column + p, the ']' at column + width + 1.

#include <cstdint>

#include "platform/dos/counted_string.h"

// Edits text in place until Enter (accepted true) or ESC (accepted false,
// text back as it came in), then draws the field without brackets in light
// gray on black and clears row 25. After Enter the text is width characters
// long, or in numeric mode has its trailing spaces removed.
//
// The caller keeps: width >= 1, text no longer than width, column >= 1,
// column + width + 1 <= 80, and the field on rows 1 to 24 (row 25 holds the
// insert indicator and the messages that do not fit on the field's row).
void EditField(std::int16_t column, std::int16_t row, std::int16_t width, bool numeric, CountedString& text,
               bool& accepted);

// Draws the field bracketed in yellow on blue (active) or with blank brackets
// in light gray on black. The row is first cleared from the '[' to its end in
// the colours current at the call. Leaves the cursor at column + width + 2
// and the colours of the look current.
void DrawField(std::int16_t column, std::int16_t row, std::int16_t width, CountedString text, bool active);

#pragma once

// Asks for a whole number on one screen line: "Enter " + label +
// " number <ESC> quits: " in light green, then a five-position numeric field
// right behind it, whose '[' covers the prompt's closing space.

#include <cstdint>

#include "platform/dos/counted_string.h"

// column and row are zero-based; the line is screen row row + 1, cleared
// from the prompt's first column on. The field is edited again until its
// entry holds only digits, with at most a '-' in front, and its value lies
// within -32768 ... 32767, or is empty, or is abandoned with ESC.
//
// value: the number, 0 when empty or abandoned. accepted: false after ESC.
// empty: the last edit returned no characters.
void InputNumber(std::int16_t column, std::int16_t row, std::int16_t& value, bool& accepted, bool& empty,
                 CountedString label);

#include "ui/numeric_prompt.h"

#include <limits>

#include "platform/dos/console.h"
#include "ui/field_editor.h"
#include "ui/screen.h"

namespace {

constexpr std::int16_t NumberFieldWidth = 5;
constexpr char Minus = '-';
constexpr int DigitBase = 10;

constexpr std::int32_t SmallestValue = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t LargestValue = std::numeric_limits<std::int16_t>::max();

// Reads the entry from its last character to its first: digits weighted
// 1, 10, 100, ... from the right, a '-' in front negating them. False when a
// character is neither, or a '-' stands anywhere but first: the field takes
// '-' only there, but Insert pushes it along, and "1-6" is no number. The sum
// is kept in 32 bits, exact for the five positions of the field, so a value
// beyond 16 bits is seen rather than wrapped; within 16 bits it is what
// 16-bit arithmetic gives.
bool ScanEntry(const CountedString& entry, std::int32_t& value)
{
    bool valid = true;
    std::int32_t weight = 1;
    value = 0;
    for (std::size_t index = entry.Length(); index >= 1; --index) {
        const char character = entry[index - 1];
        if (character == Minus && index == 1) {
            value = -value;
        } else if (character >= '0' && character <= '9') {
            value += (character - '0') * weight;
            weight *= DigitBase;
        } else {
            valid = false;
        }
    }
    return valid;
}

}  // namespace

void InputNumber(std::int16_t column, std::int16_t row, std::int16_t& value, bool& accepted, bool& empty,
                 CountedString label)
{
    CountedString entry;
    accepted = true;
    bool repeat = true;
    const CountedString prompt = Concat("Enter ", label.View(), " number <ESC> quits: ");
    const auto promptLength = static_cast<std::int16_t>(prompt.Length());

    MoveCursor(column + 1, row + 1);
    DoScreenAction(ClearToEndOfLine);
    SetColor(LightGreen, Foreground);
    WriteString(prompt);

    while (repeat) {
        repeat = false;
        EditField(static_cast<std::int16_t>(column + promptLength), row, NumberFieldWidth, true, entry, accepted);
        value = 0;
        empty = entry.Empty();
        if (empty || !accepted)
            continue;

        std::int32_t number = 0;
        // A foreign character, or a number a signed 16-bit value cannot hold,
        // sends the entry back to the field.
        if (!ScanEntry(entry, number) || number < SmallestValue || number > LargestValue)
            repeat = true;
        else
            value = static_cast<std::int16_t>(number);
    }
}

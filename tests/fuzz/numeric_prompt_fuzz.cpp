// Any keys into the numeric prompt, with either label of the first-run
// interview and any place where its line fits the screen.
//
// Input: a flags byte (bit 0 the hour label instead of the port label, bit 1
// the colour scheme, bits 2 and 3 what accepted and empty hold before), the
// column, the row; then the keys (see key_bench.h).
// Between any two keys the field holds as in the editor's fuzz target, the
// prompt stays written, and an edit that came back for a foreign entry starts
// again on the first position. At the end: the prompt ended on Enter or ESC,
// and its value is the number the entry shows, within 16 bits, or 0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/counted_string.h"
#include "tests/fuzz/key_bench.h"
#include "ui/numeric_prompt.h"
#include "ui/screen.h"
#include "testing/test_keys.h"

namespace {

using fuzz::FieldUnderTest;
using fuzz::KeyBench;
using fuzz::StatusRow;

constexpr std::size_t HeaderSize = 3;
constexpr std::uint8_t HourLabelFlag = 0x01;
constexpr std::uint8_t ColorFlag = 0x02;
// What the results hold before the call; the prompt sets all three.
constexpr std::uint8_t AcceptedBeforeFlag = 0x04;
constexpr std::uint8_t EmptyBeforeFlag = 0x08;
constexpr std::int16_t ValueBefore = 0x5A5A;
constexpr std::int16_t NumberWidth = 5;
constexpr int FieldRows = 24;
constexpr std::uint8_t PlainLook = 0x07;

constexpr std::string_view PortLabel = "your com port (eg 1 for COM1:, 0 for demo):";
constexpr std::string_view HourLabel = "the";

struct Prompt {
    std::int16_t column;  // zero-based, of the prompt's first character
    std::int16_t row;
    std::string text;
    std::uint8_t look;  // LightGreen on the black it starts on
    FieldUnderTest field;
};

void CheckPromptWritten(const KeyBench& bench, const Prompt& prompt)
{
    // Its last character, a blank, lies under the field's '['.
    for (std::size_t index = 0; index + 1 < prompt.text.size(); ++index) {
        const platform::Cell& cell = bench.Screen().At(prompt.column + 1 + static_cast<int>(index), prompt.row + 1);
        FUZZ_CHECK(cell.character == static_cast<std::uint8_t>(prompt.text[index]) && cell.attribute == prompt.look,
                   "the prompt's character %zu is %02X/%02X", index, cell.character, cell.attribute);
    }
}

// The value the prompt gives an entry of digits with at most a '-' in
// front: digits weighted 1, 10, 100 ... from the right, negated by the '-'.
bool ValueOf(const std::string& entry, long& value)
{
    value = 0;
    long weight = 1;
    for (auto character = entry.rbegin(); character != entry.rend(); ++character) {
        if (*character == '-' && character + 1 == entry.rend()) {
            value = -value;
        } else if (*character >= '0' && *character <= '9') {
            value += (*character - '0') * weight;
            weight *= 10;
        } else {
            return false;
        }
    }
    return true;
}

// What the check between keys needs to know of the run so far.
struct EditWatch {
    const KeyBench* bench = nullptr;
    int waitsSeen = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < HeaderSize)
        return -1;
    const std::uint8_t flags = data[0];
    UseColor = (flags & ColorFlag) != 0 ? 1 : 0;
    const ui_test::SchemeLooks& looks = UseColor == 1 ? ui_test::ColorLooks : ui_test::MonochromeLooks;
    const std::string_view label = (flags & HourLabelFlag) != 0 ? HourLabel : PortLabel;

    Prompt prompt;
    prompt.text = std::string("Enter ") + std::string(label) + " number <ESC> quits: ";
    const auto length = static_cast<std::int16_t>(prompt.text.size());
    // The field's ']' at column + length + 6 stays on the screen.
    prompt.column = static_cast<std::int16_t>(data[1] % (platform::ScreenColumns - length - NumberWidth));
    prompt.row = static_cast<std::int16_t>(data[2] % FieldRows);
    prompt.look = looks.lightGreen;
    prompt.field = FieldUnderTest{static_cast<std::int16_t>(prompt.column + length), prompt.row, NumberWidth, true,
                                  looks.field};

    EditWatch watch;
    KeyBench bench(fuzz::DecodeStrokes(data + HeaderSize, size - HeaderSize), [&] {
        const KeyBench& running = *watch.bench;
        const platform::RawKey before = running.Keyboard().LastHandled();
        const int cursorIndex = fuzz::CheckFieldWhileWaiting(running, prompt.field, prompt.column + 1);
        CheckPromptWritten(running, prompt);
        if (watch.waitsSeen++ > 0) {
            FUZZ_CHECK(!(before == fuzz::EscKey), "the prompt goes on after ESC");
            FUZZ_CHECK(!(before == fuzz::EnterKey) || cursorIndex == 0,
                       "after Enter the entry came back with the cursor at %d, not on the first position",
                       cursorIndex);
        }
    });
    watch.bench = &bench;

    std::int16_t value = ValueBefore;
    bool accepted = (flags & AcceptedBeforeFlag) != 0;
    bool empty = (flags & EmptyBeforeFlag) != 0;
    const int exitCode = bench.Run([&] {
        InputNumber(prompt.column, prompt.row, value, accepted, empty, CountedString(label));
    });
    FUZZ_CHECK(exitCode == -1, "the prompt ended the program with code %d", exitCode);

    const platform::RawKey last = bench.Keyboard().LastHandled();
    FUZZ_CHECK(last == fuzz::EnterKey || last == fuzz::EscKey, "the prompt ended on key %02X %02X", last.character,
               last.scanCode);
    FUZZ_CHECK(accepted == (last == fuzz::EnterKey), "accepted is %d after key %02X", accepted, last.character);

    // The entry as the finished field shows it, without its trailing blanks.
    std::string entry;
    for (int position = 1; position <= NumberWidth; ++position) {
        const platform::Cell& cell = bench.Screen().At(prompt.field.column + position, prompt.field.ScreenRow());
        entry.push_back(static_cast<char>(cell.character));
    }
    while (!entry.empty() && entry.back() == ' ')
        entry.pop_back();
    FUZZ_CHECK(empty == entry.empty(), "empty is %d for the entry [%s]", empty, entry.c_str());
    if (!accepted || empty) {
        FUZZ_CHECK(value == 0, "value %d for an empty or abandoned entry", value);
    } else {
        long expected = 0;
        FUZZ_CHECK(ValueOf(entry, expected), "the prompt took the foreign entry [%s]", entry.c_str());
        FUZZ_CHECK(expected >= INT16_MIN && expected <= INT16_MAX, "the prompt took [%s], beyond 16 bits",
                   entry.c_str());
        FUZZ_CHECK(value == expected, "value %d for the entry [%s]", value, entry.c_str());
    }
    CheckPromptWritten(bench, prompt);
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
        const platform::Cell& cell = bench.Screen().At(column, StatusRow);
        FUZZ_CHECK(cell.character == ' ' && cell.attribute == PlainLook, "row 25 not blank at column %d", column);
    }
    bench.ExpectUntouchedOutside(prompt.field.ScreenRow(), StatusRow, prompt.column + 1, "after the prompt");
    UseColor = 0;
    return 0;
}

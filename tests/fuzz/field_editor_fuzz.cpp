// Any keys into the line field editor, on any field that fits the screen.
//
// Input: a flags byte (bit 0 numeric, bit 1 the colour scheme, bit 2 the
// value accepted holds before the call), the width, the column, the row, the
// length of the text on entry and its bytes; then the keys (see key_bench.h). Between any two keys: the cursor stands on a
// text position or the ']', the brackets and the colours are the field's, a
// numeric field shows only the characters of a number, and no cell changes
// outside the field's row (right of its '[') and row 25. At the end: the
// edit ended on Enter or ESC and says which, the text has its length, and
// the field is drawn plain.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/counted_string.h"
#include "tests/fuzz/key_bench.h"
#include "ui/field_editor.h"
#include "ui/screen.h"
#include "testing/test_keys.h"

namespace {

using fuzz::FieldUnderTest;
using fuzz::IsNumberCharacter;
using fuzz::KeyBench;
using fuzz::NumberCharacters;
using fuzz::StatusRow;

constexpr std::size_t HeaderSize = 5;
constexpr std::uint8_t NumericFlag = 0x01;
constexpr std::uint8_t ColorFlag = 0x02;
constexpr std::uint8_t AcceptedBeforeFlag = 0x04;
constexpr int FieldRows = 24;             // the field keeps off row 25
constexpr int LongestWidth = 78;          // '[' at 1, ']' at 80
constexpr std::uint8_t FirstCharacter = 32;
constexpr std::string_view NegativeZero = "-0.00";
constexpr std::uint8_t PlainLook = 0x07;  // light gray on black, either scheme

void CheckFinishedField(const KeyBench& bench, const FieldUnderTest& field, const CountedString& entry,
                        const CountedString& text, bool accepted)
{
    const platform::RawKey last = bench.Keyboard().LastHandled();
    FUZZ_CHECK(last == fuzz::EnterKey || last == fuzz::EscKey, "the edit ended on key %02X %02X",
               last.character, last.scanCode);
    FUZZ_CHECK(accepted == (last == fuzz::EnterKey), "accepted is %d after key %02X", accepted, last.character);

    if (!accepted) {
        // The text on entry; in numeric mode after the "-0.00" rule and without trailing blanks.
        CountedString saved = entry;
        if (field.numeric) {
            if (saved == NegativeZero)
                saved = CountedString("0.00");
            while (!saved.Empty() && saved.Last() == ' ')
                saved.RemoveLast();
        }
        FUZZ_CHECK(text == saved, "ESC gave back a text other than the one on entry");
    } else if (field.numeric) {
        FUZZ_CHECK(text.Length() <= static_cast<std::size_t>(field.width), "numeric text of %zu characters",
                   text.Length());
        FUZZ_CHECK(text.Empty() || text.Last() != ' ', "numeric text keeps a trailing space");
    } else {
        FUZZ_CHECK(text.Length() == static_cast<std::size_t>(field.width), "text of %zu characters in a field of %d",
                   text.Length(), field.width);
    }
    if (field.numeric) {
        for (std::size_t index = 0; index < text.Length(); ++index)
            FUZZ_CHECK(IsNumberCharacter(static_cast<std::uint8_t>(text[index])),
                       "numeric text holds %02X", static_cast<std::uint8_t>(text[index]));
    }

    // Drawn plain: a blank for each bracket, the text, blanks to the row's end.
    const platform::TextScreen& screen = bench.Screen();
    for (int column = field.column; column <= platform::ScreenColumns; ++column) {
        const int position = column - field.column;
        const bool inText = position >= 1 && static_cast<std::size_t>(position) <= text.Length();
        const auto expected = static_cast<std::uint8_t>(inText ? text[static_cast<std::size_t>(position - 1)] : ' ');
        const platform::Cell& cell = screen.At(column, field.ScreenRow());
        FUZZ_CHECK(cell.character == expected && cell.attribute == PlainLook,
                   "the finished field shows %02X/%02X at column %d", cell.character, cell.attribute, column);
    }
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
        const platform::Cell& cell = screen.At(column, StatusRow);
        FUZZ_CHECK(cell.character == ' ' && cell.attribute == PlainLook, "row 25 not blank at column %d", column);
    }
    // Just right of the ']'; from column 80 the cursor has gone on to the next row.
    const bool wrapped = field.ClosingColumn() == platform::ScreenColumns;
    const int cursorColumn = wrapped ? 1 : field.ClosingColumn() + 1;
    const int cursorRow = wrapped ? field.ScreenRow() + 1 : field.ScreenRow();
    FUZZ_CHECK(screen.CursorColumn() == cursorColumn && screen.CursorRow() == cursorRow,
               "cursor at (%d, %d) after the edit", screen.CursorColumn(), screen.CursorRow());
    FUZZ_CHECK(screen.Attribute() == PlainLook, "colours %02X after the edit", screen.Attribute());
    bench.ExpectUntouchedOutside(field.ScreenRow(), StatusRow, field.column, "after the edit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < HeaderSize)
        return -1;
    const std::uint8_t flags = data[0];
    FieldUnderTest field{};
    field.numeric = (flags & NumericFlag) != 0;
    UseColor = (flags & ColorFlag) != 0 ? 1 : 0;
    field.look = UseColor == 1 ? ui_test::ColorLooks.field : ui_test::MonochromeLooks.field;
    field.width = static_cast<std::int16_t>(1 + data[1] % LongestWidth);
    // Both brackets on the screen: column + width + 1 <= 80.
    field.column = static_cast<std::int16_t>(1 + data[2] % (platform::ScreenColumns - field.width - 1));
    field.row = static_cast<std::int16_t>(data[3] % FieldRows);

    // The text on entry: at most width characters the editor can be given.
    const std::size_t length = data[4] % (field.width + 1);
    if (size < HeaderSize + length)
        return -1;
    CountedString entry;
    for (std::size_t index = 0; index < length; ++index) {
        const std::uint8_t byte = data[HeaderSize + index];
        entry.Append(field.numeric ? NumberCharacters[byte % NumberCharacters.size()]
                                   : static_cast<char>(byte < FirstCharacter ? byte + FirstCharacter : byte));
    }
    const std::size_t keysAt = HeaderSize + length;

    KeyBench* running = nullptr;
    KeyBench bench(fuzz::DecodeStrokes(data + keysAt, size - keysAt), [&] {
        const platform::RawKey before = running->Keyboard().LastHandled();
        FUZZ_CHECK(!(before == fuzz::EnterKey) && !(before == fuzz::EscKey), "the edit goes on after key %02X",
                   before.character);
        fuzz::CheckFieldWhileWaiting(*running, field, field.column);
    });
    running = &bench;

    CountedString text = entry;
    bool accepted = (flags & AcceptedBeforeFlag) != 0;  // whatever it held, the edit sets it
    const int exitCode =
        bench.Run([&] { EditField(field.column, field.row, field.width, field.numeric, text, accepted); });
    FUZZ_CHECK(exitCode == -1, "the edit ended the program with code %d", exitCode);
    CheckFinishedField(bench, field, entry, text, accepted);
    UseColor = 0;
    return 0;
}

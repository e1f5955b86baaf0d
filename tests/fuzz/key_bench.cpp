/*
 * Turns fuzz bytes into keystrokes and feeds them to a console program one at a time, checking the
 * screen between them. The decoded strokes go into the keyboard, whose poll runs the caller's hook
 * just before it hands over a key to a waiting program. From that hook the field check reads the
 * live screen and compares it with the pattern saved when the bench was built. A broken property
 * aborts the process.
 */
#include "tests/fuzz/key_bench.h"

#include "platform/runtime/runtime.h"
#include "platform/console/key_script_decoder.h"

namespace fuzz {
namespace {

constexpr std::uint8_t TypedAheadMark = 0xFF;
constexpr std::uint8_t PatternAttribute = 0x5D;  // light magenta on magenta: no look of the interface
constexpr std::uint8_t FirstPatternGlyph = 0xB0;  // the shades and box lines
constexpr int PatternGlyphs = 48;
// ESC ends every edit and every prompt; once the fuzz keys are used up, ESC
// is typed, and this many more waits mean the program ignores it.
constexpr int WaitsAfterTheLastKey = 2;

}  // namespace

// A mark only sets a flag, which the next real key takes and clears: bytes 00 FF 41 give one
// stroke, 'A', typed ahead. Repeated marks count as one, and a mark with no key after it is
// dropped.
std::vector<Stroke> DecodeStrokes(const std::uint8_t* data, std::size_t size)
{
    platform::KeyScriptDecoder decoder(false);
    std::vector<Stroke> strokes;
    bool nextTypedAhead = false;
    for (std::size_t index = 0; index < size; ++index) {
        const auto key = decoder.Feed(data[index]);
        if (!key)
            continue;
        if (*key == platform::RawKey::Extended(TypedAheadMark)) {
            nextTypedAhead = true;
            continue;
        }
        strokes.push_back(Stroke{*key, nextTypedAhead});
        nextTypedAhead = false;
    }
    return strokes;
}

bool HookedKeyboard::Poll(platform::KeyBuffer& buffer, bool waiting)
{
    if (!buffer.Empty())
        return true;
    // A look without waiting neither counts as a wait nor changes the last handled key. An
    // unmarked stroke at the front holds back marked ones behind it.
    if (!waiting) {
        // The program looks for keys typed ahead: hand over one so marked.
        if (next_ < strokes_.size() && strokes_[next_].typedAhead)
            buffer.Push(strokes_[next_++].key);
        return true;
    }
    ++waits_;
    // Runs before the next key is taken, so the hook still sees the previous key as the last
    // handled one, while the wait count already includes this wait.
    if (betweenKeys_)
        betweenKeys_();
    if (next_ < strokes_.size()) {
        lastHandled_ = strokes_[next_++].key;
    } else {
        // With 3 strokes, all taken by waits, waits 4 and 5 get ESC and wait 6 fails. Strokes
        // taken ahead use no wait, so they leave room for more ESCs.
        FUZZ_CHECK(waits_ <= static_cast<int>(strokes_.size()) + WaitsAfterTheLastKey,
                   "the program still waits for keys after %d ESCs", WaitsAfterTheLastKey);
        lastHandled_ = EscKey;
    }
    buffer.Push(lastHandled_);
    return true;
}

KeyBench::KeyBench(std::vector<Stroke> strokes, std::function<void()> betweenKeys)
    : keyboard_(std::move(strokes), std::move(betweenKeys)),
      console_(rig_.Display(), keyboard_, rig_.Machine(), rig_.Clock())
{
    platform::InstallRuntime(platform::Runtime{&rig_.Machine(), &console_});

    platform::TextScreen& screen = console_.Screen();
    screen.SetAttribute(PatternAttribute);
    screen.Clear();
    // Every cell but the bottom-right one, whose glyph would scroll the screen.
    for (int row = 1; row <= platform::ScreenRows; ++row) {
        screen.MoveCursor(1, row);
        const int lastColumn = row == platform::ScreenRows ? platform::ScreenColumns - 1 : platform::ScreenColumns;
        // Glyphs run from B0 to DF and differ between neighbouring cells, so text shifted by one
        // row or column shows up too.
        for (int column = 1; column <= lastColumn; ++column)
            screen.PutGlyph(static_cast<std::uint8_t>(FirstPatternGlyph + (column + row) % PatternGlyphs));
    }
    pattern_ = screen;
    screen.MoveCursor(1, 1);
    screen.SetAttribute(platform::DefaultAttribute);
}

KeyBench::~KeyBench()
{
    // The rig puts its own runtime away when it goes.
    platform::InstallRuntime(platform::Runtime{});
}

void KeyBench::ExpectUntouchedOutside(int rowA, int rowB, int firstColumn, const char* when) const
{
    const platform::TextScreen& screen = console_.Screen();
    for (int row = 1; row <= platform::ScreenRows; ++row) {
        if (row == rowB)
            continue;
        // On rowA only the cells left of firstColumn are compared; a firstColumn of 1 leaves the
        // whole row free.
        const int lastColumn = row == rowA ? firstColumn - 1 : platform::ScreenColumns;
        for (int column = 1; column <= lastColumn; ++column) {
            FUZZ_CHECK(screen.At(column, row) == pattern_.At(column, row),
                       "%s: cell (%d, %d) changed outside the field's row and row 25", when, column, row);
        }
    }
}

bool IsNumberCharacter(std::uint8_t character)
{
    return NumberCharacters.find(static_cast<char>(character)) != std::string_view::npos;
}

int CheckFieldWhileWaiting(const KeyBench& bench, const FieldUnderTest& field, int firstColumn)
{
    const platform::TextScreen& screen = bench.Screen();
    FUZZ_CHECK(screen.CursorRow() == field.ScreenRow(), "cursor on row %d, the field is on row %d",
               screen.CursorRow(), field.ScreenRow());
    // With '[' in column 10 and width 5, column 11 gives index 0 and the ']' in column 16 gives 5.
    const int cursorIndex = screen.CursorColumn() - field.column - 1;
    FUZZ_CHECK(cursorIndex >= 0 && cursorIndex <= field.width, "cursor index %d outside 0 ... %d", cursorIndex,
               field.width);
    FUZZ_CHECK(screen.Attribute() == field.look, "colours %02X while editing, not %02X", screen.Attribute(),
               field.look);
    FUZZ_CHECK(screen.At(field.column, field.ScreenRow()).character == '[' &&
                   screen.At(field.ClosingColumn(), field.ScreenRow()).character == ']',
               "the brackets are gone while editing");
    if (field.numeric) {
        for (int position = 1; position <= field.width; ++position) {
            const std::uint8_t shown = screen.At(field.column + position, field.ScreenRow()).character;
            // Checks single characters, not the number they form: blanks pass, and so does "--1".
            FUZZ_CHECK(IsNumberCharacter(shown), "numeric field shows %02X at position %d", shown, position);
        }
    }
    bench.ExpectUntouchedOutside(field.ScreenRow(), StatusRow, firstColumn, "while editing");
    return cursorIndex;
}

}  // namespace fuzz

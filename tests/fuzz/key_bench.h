#pragma once

// The bench for fuzzing the field editor and the numeric prompt: the test
// rig's PC, with a console whose keyboard hands over one key each time the
// program waits for one, and looks at the screen first. So every check runs
// between two keys, while the program stands still.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/console/console_core.h"
#include "platform/console/key_buffer.h"
#include "testing/rig.h"
#include "platform/console/text_screen.h"
#include "tests/fuzz/fuzz_check.h"

namespace fuzz {

// Keys from fuzz bytes, in the rig's notation (0 and a scan code make an
// extended key). "\0\xFF" is no key of the PC: it marks the key after it as
// typed ahead, handed over only while the program looks for waiting keys.
struct Stroke {
    platform::RawKey key;
    bool typedAhead = false;
};
std::vector<Stroke> DecodeStrokes(const std::uint8_t* data, std::size_t size);

inline constexpr platform::RawKey EnterKey = platform::RawKey::Ordinary(13);
inline constexpr platform::RawKey EscKey = platform::RawKey::Ordinary(27);

class HookedKeyboard final : public platform::Keyboard {
public:
    // `betweenKeys` runs whenever the program waits with no key typed, before
    // the next key is handed over.
    explicit HookedKeyboard(std::vector<Stroke> strokes, std::function<void()> betweenKeys)
        : strokes_(std::move(strokes)), betweenKeys_(std::move(betweenKeys)) {}

    bool Poll(platform::KeyBuffer& buffer, bool waiting) override;
    platform::WaitHandle WaitDescriptor() const override { return platform::NoWaitHandle; }

    // The key handed over the last time the program waited: the one it handled last.
    platform::RawKey LastHandled() const { return lastHandled_; }
    // How often the program has waited for a key.
    int Waits() const { return waits_; }
    bool OutOfStrokes() const { return next_ >= strokes_.size(); }

private:
    std::vector<Stroke> strokes_;
    std::function<void()> betweenKeys_;
    std::size_t next_ = 0;
    platform::RawKey lastHandled_{};
    int waits_ = 0;
};

// The rig with the hooked console installed in place of its own. The screen
// starts filled with a pattern in an attribute the user interface never
// uses, so any cell it touches shows.
class KeyBench {
public:
    KeyBench(std::vector<Stroke> strokes, std::function<void()> betweenKeys);
    ~KeyBench();
    KeyBench(const KeyBench&) = delete;
    KeyBench& operator=(const KeyBench&) = delete;

    // Runs `program` to its end; the exit code, or -1 when it returned.
    int Run(const std::function<void()>& program) { return rig_.Run(program); }

    const platform::TextScreen& Screen() const { return console_.Screen(); }
    const HookedKeyboard& Keyboard() const { return keyboard_; }
    void SetAttribute(std::uint8_t attribute) { console_.Screen().SetAttribute(attribute); }

    // Fails when a cell of a row other than `rowA` and `rowB` differs from the
    // pattern; also a cell left of `firstColumn` on `rowA`.
    void ExpectUntouchedOutside(int rowA, int rowB, int firstColumn, const char* when) const;

private:
    platform::testing::Rig rig_;
    HookedKeyboard keyboard_;
    platform::Console console_;
    platform::TextScreen pattern_;
};

// A field on the bench's screen, as the editor is asked to draw it.
struct FieldUnderTest {
    std::int16_t column;  // of the '['
    std::int16_t row;     // zero-based
    std::int16_t width;
    bool numeric;
    std::uint8_t look;  // Yellow on Blue under the scheme in force

    int ScreenRow() const { return row + 1; }
    int ClosingColumn() const { return column + width + 1; }
};

inline constexpr int StatusRow = 25;

// What holds whenever the editor waits for a key: the cursor on a text
// position or the ']' (its index 0 ... width, returned), the brackets and
// colours of the field, only the characters of a number in a numeric field,
// and nothing changed outside the field's row from `firstColumn` on and row 25.
int CheckFieldWhileWaiting(const KeyBench& bench, const FieldUnderTest& field, int firstColumn);

// What a numeric field admits.
inline constexpr std::string_view NumberCharacters = " .0123456789-";
bool IsNumberCharacter(std::uint8_t character);

}  // namespace fuzz

// Console key records as the PC keyboard gives them. The records are as the
// Windows console makes them, and as Wine's console does for a terminal
// (Esc without a character, the cursor keys without the enhanced flag).

#include <gtest/gtest.h>

#include <ostream>

#include "platform/host/windows/console_keys.h"

namespace platform::windows {
namespace {

// One key-down record and the key it should give. The name is also used in the test's name, so no
// two rows may share one.
struct KeyCase {
    const char* name;
    WORD virtualKey;
    // Decides the result only for Alt with a key other than a digit, as in the "alt letter" row,
    // where 0x2D comes back as the extended code. Elsewhere PcKeyFor goes by the virtual key or
    // the character.
    WORD scanCode;
    WCHAR character;
    DWORD state;
    // Empty when the record must give no key at all.
    std::optional<RawKey> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails,
// instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyCase& key)
{
    return out << key.name;
}

constexpr DWORD NoModifier = 0;
constexpr DWORD Shift = SHIFT_PRESSED;
constexpr DWORD Ctrl = LEFT_CTRL_PRESSED;
constexpr DWORD RightCtrl = RIGHT_CTRL_PRESSED;
constexpr DWORD Alt = LEFT_ALT_PRESSED;
// Windows reports AltGr as these two flags together. HeldModifier must not take the pair for Alt
// or Ctrl, or the "altgr character" row would give a scan code instead of '@'.
constexpr DWORD AltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
// PcKeyFor does not look at this flag; the rows that set it pin down that grey keys and keypad
// keys give the same codes.
constexpr DWORD Enhanced = ENHANCED_KEY;

RawKey Plain(std::uint8_t character)
{
    return RawKey::Ordinary(character);
}
RawKey Extended(std::uint8_t scanCode)
{
    return RawKey::Extended(scanCode);
}

class ConsoleKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeyTest, GivesThePcKey)
{
    const KeyCase& key = GetParam();
    // Zeroed first, so that a row's result depends on nothing but the fields set below.
    KEY_EVENT_RECORD record{};
    record.bKeyDown = TRUE;
    record.wRepeatCount = 1;
    record.wVirtualKeyCode = key.virtualKey;
    record.wVirtualScanCode = key.scanCode;
    record.uChar.UnicodeChar = key.character;
    record.dwControlKeyState = key.state;
    // Compares optionals, so a row expecting no key fails if any key comes back, and the other way
    // round.
    EXPECT_EQ(PcKeyFor(record), key.expected);
}

// The function key rows check both runs and their ends: F10 is 0x3B + 9 = 0x44, while F11 starts
// the second run at 0x85. Shift+F2 is 0x54 + 1 = 0x55 and Ctrl+F12 is 0x89 + 11 - 10 = 0x8A.
// Ctrl+2 carries character 0 and so would look like a key without a code, but for the special case
// that makes it extended 0x03.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleKeyTest,
    ::testing::Values(
        // Characters as typed, in code page 437.
        KeyCase{"letter", 'A', 0x1E, L'a', NoModifier, Plain('a')},
        KeyCase{"shifted letter", 'A', 0x1E, L'A', Shift, Plain('A')},
        KeyCase{"space", VK_SPACE, 0x39, L' ', NoModifier, Plain(' ')},
        KeyCase{"ctrl letter", 'A', 0x1E, 1, Ctrl, Plain(1)},
        KeyCase{"layout character", 'E', 0x12, L'\x00E9', NoModifier, Plain(0x82)},
        KeyCase{"altgr character", 'Q', 0x10, L'@', AltGr, Plain('@')},
        KeyCase{"character outside code page 437", 'E', 0x12, L'\x20AC', AltGr, std::nullopt},
        // Esc, Enter, Backspace and Tab, whatever character the record carries.
        KeyCase{"escape without character", VK_ESCAPE, 0x01, 0, NoModifier, Plain(27)},
        KeyCase{"escape", VK_ESCAPE, 0x01, 27, NoModifier, Plain(27)},
        KeyCase{"enter", VK_RETURN, 0x1C, 13, NoModifier, Plain(13)},
        KeyCase{"keypad enter", VK_RETURN, 0x1C, 13, Enhanced, Plain(13)},
        KeyCase{"ctrl enter", VK_RETURN, 0x1C, 10, Ctrl, Plain(10)},
        KeyCase{"alt enter", VK_RETURN, 0x1C, 13, Alt, Extended(0x1C)},
        KeyCase{"backspace", VK_BACK, 0x0E, 8, NoModifier, Plain(8)},
        KeyCase{"alt backspace", VK_BACK, 0x0E, 8, Alt, Extended(0x0E)},
        KeyCase{"tab", VK_TAB, 0x0F, 9, NoModifier, Plain(9)},
        KeyCase{"shift tab", VK_TAB, 0x0F, 9, Shift, Extended(0x0F)},
        KeyCase{"ctrl tab", VK_TAB, 0x0F, 0, Ctrl, Extended(0x94)},
        // The cursor and editing keys the system knows, grey or on the keypad.
        KeyCase{"up", VK_UP, 0x48, 0, NoModifier, Extended(0x48)},
        KeyCase{"grey up", VK_UP, 0x48, 0, Enhanced, Extended(0x48)},
        KeyCase{"down", VK_DOWN, 0x50, 0, NoModifier, Extended(0x50)},
        KeyCase{"left", VK_LEFT, 0x4B, 0, NoModifier, Extended(0x4B)},
        KeyCase{"right", VK_RIGHT, 0x4D, 0, Enhanced, Extended(0x4D)},
        KeyCase{"home", VK_HOME, 0x47, 0, NoModifier, Extended(0x47)},
        KeyCase{"end", VK_END, 0x4F, 0, NoModifier, Extended(0x4F)},
        KeyCase{"page up", VK_PRIOR, 0x49, 0, NoModifier, Extended(0x49)},
        KeyCase{"page down", VK_NEXT, 0x51, 0, NoModifier, Extended(0x51)},
        KeyCase{"insert", VK_INSERT, 0x52, 0, Enhanced, Extended(0x52)},
        KeyCase{"delete", VK_DELETE, 0x53, 0, Enhanced, Extended(0x53)},
        KeyCase{"shifted delete", VK_DELETE, 0x53, 0, Shift | Enhanced, Extended(0x53)},
        KeyCase{"keypad five", VK_CLEAR, 0x4C, 0, NoModifier, Extended(0x4C)},
        KeyCase{"ctrl page up", VK_PRIOR, 0x49, 0, Ctrl, Extended(0x84)},
        KeyCase{"right ctrl page down", VK_NEXT, 0x51, 0, RightCtrl | Enhanced, Extended(0x76)},
        KeyCase{"ctrl left", VK_LEFT, 0x4B, 0, Ctrl, Extended(0x73)},
        KeyCase{"alt up", VK_UP, 0x48, 0, Alt, Extended(0x98)},
        // Function keys in the PC's two runs, with their modifiers.
        KeyCase{"f1", VK_F1, 0x3B, 0, NoModifier, Extended(0x3B)},
        KeyCase{"f10", VK_F10, 0x44, 0, NoModifier, Extended(0x44)},
        KeyCase{"f11", VK_F11, 0x57, 0, NoModifier, Extended(0x85)},
        KeyCase{"shift f2", VK_F2, 0x3C, 0, Shift, Extended(0x55)},
        KeyCase{"ctrl f12", VK_F12, 0x58, 0, Ctrl, Extended(0x8A)},
        KeyCase{"alt f1", VK_F1, 0x3B, 0, Alt, Extended(0x68)},
        // Alt with letters and digits.
        KeyCase{"alt letter", 'X', 0x2D, L'x', Alt, Extended(0x2D)},
        KeyCase{"alt digit", '1', 0x02, L'1', Alt, Extended(0x78)},
        KeyCase{"alt zero", '0', 0x0B, L'0', Alt, Extended(0x81)},
        KeyCase{"ctrl two", '2', 0x03, 0, Ctrl, Extended(0x03)},
        // Keys the PC has no code for, and modifiers alone.
        KeyCase{"shift alone", VK_SHIFT, 0x2A, 0, Shift, std::nullopt},
        KeyCase{"ctrl alone", VK_CONTROL, 0x1D, 0, Ctrl, std::nullopt},
        KeyCase{"windows key", VK_LWIN, 0x5B, 0, Enhanced, std::nullopt}),
    [](const ::testing::TestParamInfo<KeyCase>& param) {
        // GoogleTest accepts only letters, digits and underscores here, so "alt f1" becomes
        // "alt_f1". Only spaces are replaced: a row name with other punctuation needs its own
        // replacement.
        std::string name = param.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// The record is otherwise a plain 'a', which would give a key if pressed, so only the release can
// account for the empty result.
TEST(ConsoleKeyRelease, GivesNoKey)
{
    KEY_EVENT_RECORD record{};
    record.bKeyDown = FALSE;
    record.wRepeatCount = 1;
    record.wVirtualKeyCode = 'A';
    record.wVirtualScanCode = 0x1E;
    record.uChar.UnicodeChar = L'a';
    EXPECT_EQ(PcKeyFor(record), std::nullopt);
}

}  // namespace
}  // namespace platform::windows

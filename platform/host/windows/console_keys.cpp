#include "platform/host/windows/console_keys.h"

#include <array>

#include "platform/console/cp437.h"

namespace platform::windows {
namespace {

// PC scan codes, as the BIOS reports them with character 0.
namespace scan {
constexpr std::uint8_t AltEscape = 0x01;
constexpr std::uint8_t CtrlTwo = 0x03;  // Ctrl+2 and Ctrl+Space give NUL
constexpr std::uint8_t AltBackspace = 0x0E;
constexpr std::uint8_t ShiftTab = 0x0F;
constexpr std::uint8_t AltEnter = 0x1C;
constexpr std::uint8_t Centre = 0x4C;  // keypad 5
constexpr std::uint8_t AltOne = 0x78;  // Alt+1 to Alt+9, then Alt+0
constexpr std::uint8_t AltZero = 0x81;
constexpr std::uint8_t CtrlTab = 0x94;
constexpr std::uint8_t AltTab = 0xA5;
}  // namespace scan

constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t Escape = 27;
constexpr WCHAR FirstNonAscii = 0x80;

enum class Modifier { None, Shift, Ctrl, Alt };

// What the PC makes of a modifier held with a key: Alt counts over Ctrl
// and Ctrl over Shift, as the BIOS tests them. Right Alt with left Ctrl is
// AltGr, which types the characters of the layout and is no modifier here.
Modifier HeldModifier(DWORD state)
{
    const bool altGr = (state & RIGHT_ALT_PRESSED) != 0 && (state & LEFT_CTRL_PRESSED) != 0;
    if (!altGr && (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0)
        return Modifier::Alt;
    if (!altGr && (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0)
        return Modifier::Ctrl;
    if ((state & SHIFT_PRESSED) != 0)
        return Modifier::Shift;
    return Modifier::None;
}

// The cursor and editing keys, grey or on the keypad with Num Lock off.
// Shift adds nothing to them on the PC.
struct EditingKey {
    WORD virtualKey;
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};
constexpr std::array<EditingKey, 10> EditingKeys{{
    {VK_UP, 0x48, 0x8D, 0x98},
    {VK_DOWN, 0x50, 0x91, 0xA0},
    {VK_LEFT, 0x4B, 0x73, 0x9B},
    {VK_RIGHT, 0x4D, 0x74, 0x9D},
    {VK_HOME, 0x47, 0x77, 0x97},
    {VK_END, 0x4F, 0x75, 0x9F},
    {VK_PRIOR, 0x49, 0x84, 0x99},
    {VK_NEXT, 0x51, 0x76, 0xA1},
    {VK_INSERT, 0x52, 0x92, 0xA2},
    {VK_DELETE, 0x53, 0x93, 0xA3},
}};

// Function keys: the PC numbers F1 to F10 in one run and F11, F12 in another,
// for each modifier.
constexpr int FunctionKeysInFirstRun = 10;
constexpr int FunctionKeyCount = 12;
struct FunctionKeyRuns {
    std::uint8_t first;     // F1
    std::uint8_t eleventh;  // F11
};
constexpr FunctionKeyRuns FunctionKeyScanCodes(Modifier modifier)
{
    switch (modifier) {
    case Modifier::Shift:
        return {0x54, 0x87};
    case Modifier::Ctrl:
        return {0x5E, 0x89};
    case Modifier::Alt:
        return {0x68, 0x8B};
    case Modifier::None:
        break;
    }
    return {0x3B, 0x85};
}

std::optional<RawKey> EditingKeyFor(WORD virtualKey, Modifier modifier)
{
    for (const EditingKey& key : EditingKeys) {
        if (key.virtualKey != virtualKey)
            continue;
        switch (modifier) {
        case Modifier::Ctrl:
            return RawKey::Extended(key.ctrl);
        case Modifier::Alt:
            return RawKey::Extended(key.alt);
        case Modifier::None:
        case Modifier::Shift:
            break;
        }
        return RawKey::Extended(key.plain);
    }
    return std::nullopt;
}

std::optional<RawKey> FunctionKeyFor(WORD virtualKey, Modifier modifier)
{
    const int index = static_cast<int>(virtualKey) - VK_F1;
    if (index < 0 || index >= FunctionKeyCount)
        return std::nullopt;
    const FunctionKeyRuns runs = FunctionKeyScanCodes(modifier);
    const int scanCode =
        index < FunctionKeysInFirstRun ? runs.first + index : runs.eleventh + index - FunctionKeysInFirstRun;
    return RawKey::Extended(static_cast<std::uint8_t>(scanCode));
}

// Keys whose meaning does not depend on the character the record carries
// (the console of Wine, for one, gives Esc no character).
std::optional<RawKey> NamedKeyFor(WORD virtualKey, Modifier modifier)
{
    switch (virtualKey) {
    case VK_ESCAPE:
        return modifier == Modifier::Alt ? RawKey::Extended(scan::AltEscape) : RawKey::Ordinary(Escape);
    case VK_BACK:
        return modifier == Modifier::Alt ? RawKey::Extended(scan::AltBackspace) : RawKey::Ordinary(Backspace);
    case VK_TAB:
        switch (modifier) {
        case Modifier::Shift:
            return RawKey::Extended(scan::ShiftTab);
        case Modifier::Ctrl:
            return RawKey::Extended(scan::CtrlTab);
        case Modifier::Alt:
            return RawKey::Extended(scan::AltTab);
        case Modifier::None:
            break;
        }
        return RawKey::Ordinary(Tab);
    case VK_RETURN:
        switch (modifier) {
        case Modifier::Alt:
            return RawKey::Extended(scan::AltEnter);
        case Modifier::Ctrl:
            return RawKey::Ordinary(LineFeed);
        case Modifier::None:
        case Modifier::Shift:
            break;
        }
        return RawKey::Ordinary(CarriageReturn);
    case VK_CLEAR:
        return RawKey::Extended(scan::Centre);
    default:
        return std::nullopt;
    }
}

// Alt with a letter or a digit: the letter's scan code, or the PC's codes
// for Alt+1 to Alt+0; any other key with Alt gives the record's own scan
// code, which the PC uses for the rest of its Alt keys.
std::optional<RawKey> AltKeyFor(const KEY_EVENT_RECORD& record)
{
    const WORD virtualKey = record.wVirtualKeyCode;
    if (virtualKey >= '1' && virtualKey <= '9')
        return RawKey::Extended(static_cast<std::uint8_t>(scan::AltOne + (virtualKey - '1')));
    if (virtualKey == '0')
        return RawKey::Extended(scan::AltZero);
    if (record.uChar.UnicodeChar == 0 || record.wVirtualScanCode == 0 || record.wVirtualScanCode > 0xFF)
        return std::nullopt;
    return RawKey::Extended(static_cast<std::uint8_t>(record.wVirtualScanCode));
}

std::optional<RawKey> CharacterKeyFor(WCHAR character)
{
    if (character < FirstNonAscii)
        return RawKey::Ordinary(static_cast<std::uint8_t>(character));
    if (const auto byte = UnicodeToCp437(character))
        return RawKey::Ordinary(*byte);
    return std::nullopt;
}

}  // namespace

std::optional<RawKey> PcKeyFor(const KEY_EVENT_RECORD& record)
{
    if (!record.bKeyDown)
        return std::nullopt;
    const WORD virtualKey = record.wVirtualKeyCode;
    const Modifier modifier = HeldModifier(record.dwControlKeyState);
    if (const auto key = NamedKeyFor(virtualKey, modifier))
        return key;
    if (const auto key = EditingKeyFor(virtualKey, modifier))
        return key;
    if (const auto key = FunctionKeyFor(virtualKey, modifier))
        return key;
    const WCHAR character = record.uChar.UnicodeChar;
    if (modifier == Modifier::Alt)
        return AltKeyFor(record);
    if (character == 0) {
        // Ctrl+2 and Ctrl+Space type NUL, which the PC gives as an extended key.
        const bool nul = modifier == Modifier::Ctrl && (virtualKey == '2' || virtualKey == VK_SPACE);
        return nul ? std::optional<RawKey>(RawKey::Extended(scan::CtrlTwo)) : std::nullopt;
    }
    return CharacterKeyFor(character);
}

}  // namespace platform::windows

#include "ui/keyboard.h"

#include <array>

#include "platform/dos/console.h"

namespace {

// What ReadRawKey gives first for an extended key.
constexpr std::uint8_t ExtendedKeyPrefix = 0;
// The code of an extended key that has none of its own.
constexpr std::uint8_t UnknownKey = 0;

struct ExtendedKey {
    std::uint8_t scanCode;  // the PC keyboard's
    std::uint8_t keyCode;
};

// The extended keys that have a code of their own.
constexpr std::array<ExtendedKey, 13> ExtendedKeys{{
    {0x47, KeyHome},
    {0x48, KeyUp},
    {0x49, KeyPgUp},
    {0x4B, KeyLeft},
    {0x4D, KeyRight},
    {0x4F, KeyEnd},
    {0x50, KeyDown},
    {0x51, KeyPgDn},
    {0x52, KeyIns},
    {0x53, KeyDel},
    {0x0F, KeyShiftTab},
    {0x76, KeyCtrlPgDn},
    {0x84, KeyCtrlPgUp},
}};

}  // namespace

std::uint8_t ReadKeyCode()
{
    const std::uint8_t character = ReadRawKey();
    if (character != ExtendedKeyPrefix)
        return character;

    const std::uint8_t scanCode = ReadRawKey();
    for (const ExtendedKey& key : ExtendedKeys) {
        if (key.scanCode == scanCode)
            return key.keyCode;
    }
    return UnknownKey;
}

bool KeyWaiting()
{
    return KeyAvailable();
}

std::uint8_t FoldToUpperCase(std::uint8_t key)
{
    if (key >= 'a' && key <= 'z')
        return static_cast<std::uint8_t>(key - 'a' + 'A');
    return key;
}

#include "ui/keyboard.h"

#include <array>

#include "platform/dos/console.h"

namespace {

// What ReadRawKey gives first for an extended key.
constexpr std::uint8_t ExtendedKeyPrefix = 0;
// The code of an extended key that has none of its own.
constexpr std::uint8_t UnknownKey = 0;

// PC keyboard scan codes of the extended keys that have a code.
constexpr std::uint8_t ScanShiftTab = 0x0F;
constexpr std::uint8_t ScanHome = 0x47;
constexpr std::uint8_t ScanUp = 0x48;
constexpr std::uint8_t ScanPgUp = 0x49;
constexpr std::uint8_t ScanLeft = 0x4B;
constexpr std::uint8_t ScanRight = 0x4D;
constexpr std::uint8_t ScanEnd = 0x4F;
constexpr std::uint8_t ScanDown = 0x50;
constexpr std::uint8_t ScanPgDn = 0x51;
constexpr std::uint8_t ScanIns = 0x52;
constexpr std::uint8_t ScanDel = 0x53;
constexpr std::uint8_t ScanCtrlPgDn = 0x76;
constexpr std::uint8_t ScanCtrlPgUp = 0x84;

struct ExtendedKey {
    std::uint8_t scanCode;
    std::uint8_t keyCode;
};

constexpr std::array<ExtendedKey, 13> ExtendedKeys{{
    {ScanHome, KeyHome},
    {ScanUp, KeyUp},
    {ScanPgUp, KeyPgUp},
    {ScanLeft, KeyLeft},
    {ScanRight, KeyRight},
    {ScanEnd, KeyEnd},
    {ScanDown, KeyDown},
    {ScanPgDn, KeyPgDn},
    {ScanIns, KeyIns},
    {ScanDel, KeyDel},
    {ScanShiftTab, KeyShiftTab},
    {ScanCtrlPgDn, KeyCtrlPgDn},
    {ScanCtrlPgUp, KeyCtrlPgUp},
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

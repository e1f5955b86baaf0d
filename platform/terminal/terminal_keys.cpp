#include "platform/terminal/terminal_keys.h"

#include <array>
#include <curses.h>
#include <string>

#include "platform/console/control_characters.h"
#include "platform/console/cp437.h"

namespace platform {
namespace {

// PC scan codes, as the BIOS reports them with character 0.
namespace scan {
constexpr std::uint8_t CtrlTwo = 0x03;  // Ctrl+2 and Ctrl+Space give NUL
constexpr std::uint8_t AltBackspace = 0x0E;
constexpr std::uint8_t ShiftTab = 0x0F;
constexpr std::uint8_t AltEnter = 0x1C;
constexpr std::uint8_t Home = 0x47;
constexpr std::uint8_t Up = 0x48;
constexpr std::uint8_t PageUp = 0x49;
constexpr std::uint8_t Left = 0x4B;
constexpr std::uint8_t Centre = 0x4C;  // keypad 5
constexpr std::uint8_t Right = 0x4D;
constexpr std::uint8_t End = 0x4F;
constexpr std::uint8_t Down = 0x50;
constexpr std::uint8_t PageDown = 0x51;
constexpr std::uint8_t Insert = 0x52;
constexpr std::uint8_t Delete = 0x53;
constexpr std::uint8_t CtrlLeft = 0x73;
constexpr std::uint8_t CtrlRight = 0x74;
constexpr std::uint8_t CtrlEnd = 0x75;
constexpr std::uint8_t CtrlPageDown = 0x76;
constexpr std::uint8_t CtrlHome = 0x77;
constexpr std::uint8_t AltOne = 0x78;  // Alt+1 to Alt+9, then Alt+0
constexpr std::uint8_t AltZero = 0x81;
constexpr std::uint8_t AltMinus = 0x82;
constexpr std::uint8_t AltEquals = 0x83;
constexpr std::uint8_t CtrlPageUp = 0x84;
constexpr std::uint8_t CtrlUp = 0x8D;
constexpr std::uint8_t CtrlDown = 0x91;
constexpr std::uint8_t CtrlInsert = 0x92;
constexpr std::uint8_t CtrlDelete = 0x93;
constexpr std::uint8_t AltHome = 0x97;
constexpr std::uint8_t AltUp = 0x98;
constexpr std::uint8_t AltPageUp = 0x99;
constexpr std::uint8_t AltLeft = 0x9B;
constexpr std::uint8_t AltRight = 0x9D;
constexpr std::uint8_t AltEnd = 0x9F;
constexpr std::uint8_t AltDown = 0xA0;
constexpr std::uint8_t AltPageDown = 0xA1;
constexpr std::uint8_t AltInsert = 0xA2;
constexpr std::uint8_t AltDelete = 0xA3;
}  // namespace scan

constexpr char32_t Nul = 0;
constexpr char32_t FirstNonAscii = 0x80;

// The letter keys' scan codes, A to Z.
constexpr std::array<std::uint8_t, 26> LetterScanCodes{
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct PunctuationKey {
    char32_t character;
    std::uint8_t scanCode;
};
constexpr std::array<PunctuationKey, 11> AltPunctuation{{
    {U'-', scan::AltMinus}, {U'=', scan::AltEquals}, {U'[', 0x1A}, {U']', 0x1B},
    {U';', 0x27}, {U'\'', 0x28}, {U'`', 0x29}, {U'\\', 0x2B}, {U',', 0x33},
    {U'.', 0x34}, {U'/', 0x35},
}};

// The cursor and editing keys: the terminfo stem of their modified names
// (kLFT, kLFT3, kLFT5 ...), the plain ncurses key and the PC scan codes.
struct EditingKey {
    const char* stem;
    int plainCode;
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};
const std::array<EditingKey, 10> EditingKeys{{
    {"UP", KEY_UP, scan::Up, scan::CtrlUp, scan::AltUp},
    {"DN", KEY_DOWN, scan::Down, scan::CtrlDown, scan::AltDown},
    {"LFT", KEY_LEFT, scan::Left, scan::CtrlLeft, scan::AltLeft},
    {"RIT", KEY_RIGHT, scan::Right, scan::CtrlRight, scan::AltRight},
    {"HOM", KEY_HOME, scan::Home, scan::CtrlHome, scan::AltHome},
    {"END", KEY_END, scan::End, scan::CtrlEnd, scan::AltEnd},
    {"PRV", KEY_PPAGE, scan::PageUp, scan::CtrlPageUp, scan::AltPageUp},
    {"NXT", KEY_NPAGE, scan::PageDown, scan::CtrlPageDown, scan::AltPageDown},
    {"IC", KEY_IC, scan::Insert, scan::CtrlInsert, scan::AltInsert},
    {"DC", KEY_DC, scan::Delete, scan::CtrlDelete, scan::AltDelete},
}};

// The modifier digits of terminfo's extended names, as xterm defines them.
// Shift alone (no digit) changes nothing on the PC's cursor keys, and Shift
// adds nothing to Ctrl or Alt there either.
enum class Modifier { None, Ctrl, Alt };
struct ModifierSuffix {
    const char* suffix;
    Modifier modifier;
};
constexpr std::array<ModifierSuffix, 5> ModifierSuffixes{{
    {"", Modifier::None},  // Shift
    {"3", Modifier::Alt},
    {"4", Modifier::Alt},  // Shift+Alt
    {"5", Modifier::Ctrl},
    {"6", Modifier::Ctrl},  // Shift+Ctrl
}};

// Function keys: terminfo numbers them in groups of twelve, as xterm sends
// them: plain, Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift. The PC numbers F1 to
// F10 in one run and F11, F12 in another, for each modifier.
constexpr int FunctionKeysPerGroup = 12;
constexpr int FunctionKeyGroups = 6;
constexpr int FunctionKeysInFirstRun = 10;
struct FunctionKeyRuns {
    std::uint8_t first;     // F1
    std::uint8_t eleventh;  // F11
};
constexpr std::array<FunctionKeyRuns, FunctionKeyGroups> FunctionKeyScanCodes{{
    {0x3B, 0x85},  // plain
    {0x54, 0x87},  // Shift
    {0x5E, 0x89},  // Ctrl
    {0x5E, 0x89},  // Ctrl+Shift, as Ctrl
    {0x68, 0x8B},  // Alt
    {0x68, 0x8B},  // Alt+Shift, as Alt
}};

std::uint8_t ScanCodeFor(const EditingKey& key, Modifier modifier)
{
    switch (modifier) {
    case Modifier::Ctrl:
        return key.ctrl;
    case Modifier::Alt:
        return key.alt;
    case Modifier::None:
        break;
    }
    return key.plain;
}

// The ncurses code of a terminfo key capability, if the terminal has it.
int KeyCodeOf(const std::string& capability)
{
    const char* sequence = tigetstr(capability.c_str());
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1))
        return 0;
    return key_defined(sequence);
}

}  // namespace

TerminalKeyMap TerminalKeyMap::ForCurrentTerminal()
{
    TerminalKeyMap map;
    auto add = [&map](int code, RawKey key) {
        if (code > 0)
            map.keys_.emplace(code, key);
    };
    for (const EditingKey& key : EditingKeys) {
        add(key.plainCode, RawKey::Extended(key.plain));
        for (const ModifierSuffix& modifier : ModifierSuffixes)
            add(KeyCodeOf(std::string("k") + key.stem + modifier.suffix),
                RawKey::Extended(ScanCodeFor(key, modifier.modifier)));
    }
    for (int group = 0; group < FunctionKeyGroups; ++group) {
        const FunctionKeyRuns& runs = FunctionKeyScanCodes[static_cast<std::size_t>(group)];
        for (int index = 0; index < FunctionKeysPerGroup; ++index) {
            const int scanCode = index < FunctionKeysInFirstRun
                                     ? runs.first + index
                                     : runs.eleventh + index - FunctionKeysInFirstRun;
            add(KEY_F(group * FunctionKeysPerGroup + index + 1),
                RawKey::Extended(static_cast<std::uint8_t>(scanCode)));
        }
    }
    add(KEY_BTAB, RawKey::Extended(scan::ShiftTab));
    // Shifted up and down have names of their own in terminfo.
    add(KEY_SR, RawKey::Extended(scan::Up));
    add(KEY_SF, RawKey::Extended(scan::Down));
    // The keypad, where the terminal tells its keys apart from the others.
    add(KEY_A1, RawKey::Extended(scan::Home));
    add(KEY_A3, RawKey::Extended(scan::PageUp));
    add(KEY_B2, RawKey::Extended(scan::Centre));
    add(KEY_BEG, RawKey::Extended(scan::Centre));
    add(KEY_C1, RawKey::Extended(scan::End));
    add(KEY_C3, RawKey::Extended(scan::PageDown));
    // Terminals whose Home and End keys send the VT220 Find and Select.
    add(KEY_FIND, RawKey::Extended(scan::Home));
    add(KEY_SELECT, RawKey::Extended(scan::End));
    add(KEY_BACKSPACE, RawKey::Ordinary(ControlCharacter::Backspace));
    add(KEY_ENTER, RawKey::Ordinary(ControlCharacter::CarriageReturn));
    return map;
}

std::optional<RawKey> TerminalKeyMap::Find(int keyCode) const
{
    const auto found = keys_.find(keyCode);
    if (found == keys_.end())
        return std::nullopt;
    return found->second;
}

std::optional<RawKey> CharacterKey(char32_t character)
{
    if (character == Nul)
        return RawKey::Extended(scan::CtrlTwo);
    // Backspace arrives as DEL from most terminals and as ^H from others.
    if (character == ControlCharacter::Delete)
        return RawKey::Ordinary(ControlCharacter::Backspace);
    if (character < FirstNonAscii)
        return RawKey::Ordinary(static_cast<std::uint8_t>(character));
    if (const auto byte = UnicodeToCp437(character))
        return RawKey::Ordinary(*byte);
    return std::nullopt;
}

CharacterDecoder::Result CharacterDecoder::Feed(std::uint8_t byte)
{
    constexpr auto Incomplete = static_cast<std::size_t>(-2);
    constexpr auto Invalid = static_cast<std::size_t>(-1);
    wchar_t character = 0;
    const auto given = static_cast<char>(byte);
    const std::size_t read = std::mbrtowc(&character, &given, 1, &state_);
    if (read == Incomplete) {
        ++pending_;
        return {};
    }
    if (read == Invalid) {
        const bool cutShort = pending_ > 0;
        Reset();
        return {Result::Kind::NotACharacter, 0, cutShort};
    }
    pending_ = 0;
    return {Result::Kind::Character, static_cast<char32_t>(character), false};
}

void CharacterDecoder::Reset()
{
    state_ = std::mbstate_t{};
    pending_ = 0;
}

std::optional<RawKey> AltKey(char32_t character)
{
    if (character >= U'a' && character <= U'z')
        return RawKey::Extended(LetterScanCodes[character - U'a']);
    if (character >= U'A' && character <= U'Z')
        return RawKey::Extended(LetterScanCodes[character - U'A']);
    if (character >= U'1' && character <= U'9')
        return RawKey::Extended(static_cast<std::uint8_t>(scan::AltOne + (character - U'1')));
    if (character == U'0')
        return RawKey::Extended(scan::AltZero);
    if (character == ControlCharacter::Delete || character == ControlCharacter::Backspace)
        return RawKey::Extended(scan::AltBackspace);
    if (character == ControlCharacter::CarriageReturn)
        return RawKey::Extended(scan::AltEnter);
    for (const PunctuationKey& key : AltPunctuation) {
        if (key.character == character)
            return RawKey::Extended(key.scanCode);
    }
    return std::nullopt;
}

}  // namespace platform

#include "platform/host/posix/terminal_keys.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/console/control_characters.h"
#include "platform/console/cp437.h"
#include "platform/host/posix/terminfo_library.h"
#include "platform/host/posix/user_locale.h"

namespace platform::posix {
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
// (kLFT, kLFT3, kLFT5 ...), the name of the plain key and the PC scan codes.
struct EditingKey {
    const char* stem;
    const char* plainName;
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};
const std::array<EditingKey, 10> EditingKeys{{
    {"UP", "kcuu1", scan::Up, scan::CtrlUp, scan::AltUp},
    {"DN", "kcud1", scan::Down, scan::CtrlDown, scan::AltDown},
    {"LFT", "kcub1", scan::Left, scan::CtrlLeft, scan::AltLeft},
    {"RIT", "kcuf1", scan::Right, scan::CtrlRight, scan::AltRight},
    {"HOM", "khome", scan::Home, scan::CtrlHome, scan::AltHome},
    {"END", "kend", scan::End, scan::CtrlEnd, scan::AltEnd},
    {"PRV", "kpp", scan::PageUp, scan::CtrlPageUp, scan::AltPageUp},
    {"NXT", "knp", scan::PageDown, scan::CtrlPageDown, scan::AltPageDown},
    {"IC", "kich1", scan::Insert, scan::CtrlInsert, scan::AltInsert},
    {"DC", "kdch1", scan::Delete, scan::CtrlDelete, scan::AltDelete},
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
// Ctrl+Alt, which the PC's cursor keys lack.
constexpr const char* UnmappedModifierSuffix = "7";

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

// Keys with a single name each: the PC key they are, or none.
struct NamedKey {
    const char* name;
    RawKey key;
};
const std::array<NamedKey, 13> NamedKeys{{
    {"kcbt", RawKey::Extended(scan::ShiftTab)},
    // Shifted up and down have names of their own in terminfo.
    {"kri", RawKey::Extended(scan::Up)},
    {"kind", RawKey::Extended(scan::Down)},
    // The keypad, where the terminal tells its keys apart from the others.
    {"ka1", RawKey::Extended(scan::Home)},
    {"ka3", RawKey::Extended(scan::PageUp)},
    {"kb2", RawKey::Extended(scan::Centre)},
    {"kbeg", RawKey::Extended(scan::Centre)},
    {"kc1", RawKey::Extended(scan::End)},
    {"kc3", RawKey::Extended(scan::PageDown)},
    // Terminals whose Home and End keys send the VT220 Find and Select.
    {"kfnd", RawKey::Extended(scan::Home)},
    {"kslt", RawKey::Extended(scan::End)},
    {"kbs", RawKey::Ordinary(ControlCharacter::Backspace)},
    {"kent", RawKey::Ordinary(ControlCharacter::CarriageReturn)},
}};

// Keys outside terminfo's standard set that terminals send and the PC lacks
// (xterm's keypad operators, focus reports): read as one key, and dropped.
constexpr std::array<const char*, 14> UnmappedExtendedKeys{
    "ka2", "kb1", "kb3", "kc2", "kp5", "kpADD", "kpCMA", "kpDIV", "kpDOT", "kpMUL", "kpSUB", "kpZRO", "kxIN", "kxOUT"};

bool StartsWith(std::span<const std::uint8_t> bytes, const std::string& prefix)
{
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

TerminalKeyMap TerminalKeyMap::ForCurrentTerminal()
{
    TerminalKeyMap map;
    for (const EditingKey& key : EditingKeys) {
        map.Add(key.plainName, RawKey::Extended(key.plain));
        for (const ModifierSuffix& modifier : ModifierSuffixes)
            map.Add((std::string("k") + key.stem + modifier.suffix).c_str(),
                    RawKey::Extended(ScanCodeFor(key, modifier.modifier)));
    }
    for (int group = 0; group < FunctionKeyGroups; ++group) {
        const FunctionKeyRuns& runs = FunctionKeyScanCodes[static_cast<std::size_t>(group)];
        for (int index = 0; index < FunctionKeysPerGroup; ++index) {
            const int scanCode = index < FunctionKeysInFirstRun
                                     ? runs.first + index
                                     : runs.eleventh + index - FunctionKeysInFirstRun;
            map.Add(("kf" + std::to_string(group * FunctionKeysPerGroup + index + 1)).c_str(),
                    RawKey::Extended(static_cast<std::uint8_t>(scanCode)));
        }
    }
    for (const NamedKey& key : NamedKeys)
        map.Add(key.name, key.key);
    // Every other key the terminal names is read as one key and dropped, as
    // the keys the PC lacks: its bytes are no characters typed.
    for (int index = 0; const char* name = terminfo::StandardStringName(index); ++index) {
        if (name[0] == 'k')
            map.Add(name, std::nullopt);
    }
    for (const EditingKey& key : EditingKeys)
        map.Add((std::string("k") + key.stem + UnmappedModifierSuffix).c_str(), std::nullopt);
    for (const char* name : UnmappedExtendedKeys)
        map.Add(name, std::nullopt);
    return map;
}

void TerminalKeyMap::Add(const char* name, std::optional<RawKey> key)
{
    if (const char* sequence = terminfo::String(name))
        AddSequence(sequence, key);
}

void TerminalKeyMap::AddSequence(std::string_view sequence, std::optional<RawKey> key)
{
    if (sequence.empty())
        return;
    for (const Entry& entry : entries_) {
        if (entry.sequence == sequence)
            return;  // the first name given a sequence keeps it
    }
    entries_.push_back(Entry{std::string(sequence), key});
}

TerminalKeyMap::Match TerminalKeyMap::Find(std::span<const std::uint8_t> bytes) const
{
    // As ncurses reads them: the bytes are taken as the shortest key string
    // they begin with; they may still become one while they begin one.
    Match match;
    for (const Entry& entry : entries_) {
        if (StartsWith(bytes, entry.sequence)) {
            if (match.kind != Match::Kind::Key || entry.sequence.size() < match.length)
                match = Match{Match::Kind::Key, entry.sequence.size(), entry.key};
        } else if (match.kind == Match::Kind::None && entry.sequence.size() > bytes.size() &&
                   std::equal(bytes.begin(), bytes.end(), entry.sequence.begin(),
                              [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
            match.kind = Match::Kind::Prefix;
        }
    }
    return match;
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
    // ASCII reads the same in every character set: the user's is taken up
    // only for a byte beyond it.
    constexpr std::uint8_t FirstBeyondAscii = 0x80;
    if (pending_ == 0 && byte < FirstBeyondAscii)
        return {Result::Kind::Character, byte, false};
    UseUserCharacterSet();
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

void TerminalInputDecoder::Feed(std::span<const std::uint8_t> bytes)
{
    const std::size_t taken = std::min(bytes.size(), Room());
    std::copy_n(bytes.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(count_));
    count_ += taken;
}

void TerminalInputDecoder::Drop(std::size_t count)
{
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(count),
              bytes_.begin() + static_cast<std::ptrdiff_t>(count_), bytes_.begin());
    count_ -= count;
}

// The next thing the bytes make: a key string first, as ncurses reads
// them, else a character of the locale, else bytes that make none.
TerminalInputDecoder::Unit TerminalInputDecoder::Next(bool moreMayCome)
{
    using Kind = CharacterDecoder::Result::Kind;
    for (;;) {
        if (count_ == 0) {
            if (!characters_.Pending())
                return {};
            // The rest of a character comes with its first byte; bytes whose
            // rest has not come by now never get it.
            if (moreMayCome)
                return {Unit::Kind::Waiting, 0, std::nullopt};
            characters_.Reset();
            return {Unit::Kind::NotACharacter, 0, std::nullopt};
        }
        const TerminalKeyMap::Match match = keyMap_().Find(std::span(bytes_.data(), count_));
        if (match.kind == TerminalKeyMap::Match::Kind::Prefix && moreMayCome)
            return {Unit::Kind::Waiting, 0, std::nullopt};
        if (match.kind == TerminalKeyMap::Match::Kind::Key) {
            if (characters_.Pending()) {
                characters_.Reset();  // the key is read next
                return {Unit::Kind::NotACharacter, 0, std::nullopt};
            }
            Drop(match.length);
            return {Unit::Kind::Key, 0, match.key};
        }
        const CharacterDecoder::Result result = characters_.Feed(bytes_[0]);
        if (!(result.kind == Kind::NotACharacter && result.giveAgain))
            Drop(1);
        switch (result.kind) {
        case Kind::Pending:
            continue;
        case Kind::Character:
            return {Unit::Kind::Character, result.character, std::nullopt};
        case Kind::NotACharacter:
            return {Unit::Kind::NotACharacter, 0, std::nullopt};
        }
    }
}

bool TerminalInputDecoder::Decode(bool moreMayCome, Keys& out)
{
    for (;;) {
        const Unit unit = Next(moreMayCome);
        if (unit.kind == Unit::Kind::Waiting)
            return true;
        // ESC with a character right behind it is how terminals send Alt with
        // that key; a lone ESC is ESC once nothing has come behind it.
        if (heldEscape_) {
            heldEscape_ = false;
            if (unit.kind == Unit::Kind::Character) {
                if (const auto alt = AltKey(unit.character)) {
                    out.keys.Push(*alt);
                    continue;
                }
            }
            out.keys.Push(RawKey::Ordinary(ControlCharacter::Escape));
        }
        if (unit.kind == Unit::Kind::Nothing)
            return false;
        if (unit.kind == Unit::Kind::Character && unit.character == ControlCharacter::Escape) {
            heldEscape_ = true;
            continue;
        }
        Deliver(unit, out);
    }
}

void TerminalInputDecoder::Deliver(const Unit& unit, Keys& out)
{
    switch (unit.kind) {
    case Unit::Kind::Nothing:
    case Unit::Kind::Waiting:
        return;
    case Unit::Kind::NotACharacter:
        out.keys.Push(NoCharacterKey);
        return;
    case Unit::Kind::Key:
        if (unit.key)
            out.keys.Push(*unit.key);
        return;
    case Unit::Kind::Character:
        break;
    }
    // Acted on as it is read, ahead of any key typed before it.
    if (unit.character == ControlCharacter::CtrlC) {
        out.breakTyped = true;
        return;
    }
    if (const auto key = CharacterKey(unit.character))
        out.keys.Push(*key);
}

}  // namespace platform::posix

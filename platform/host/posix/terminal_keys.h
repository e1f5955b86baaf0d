#pragma once

// How the bytes a terminal sends become the keys of a PC keyboard: the
// terminal's key strings (terminfo's kcuu1, kf1, kUP5 ...) as extended keys
// with the PC scan code of the same key, characters as their code page 437
// byte, ESC before a character as Alt with it, and Ctrl+C as Ctrl-Break.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/key_buffer.h"

namespace platform::posix {

// The key strings of the terminal set up last, each with its PC key.
class TerminalKeyMap {
public:
    // Reads the terminal's key strings; with terminfo's extended names set
    // up, the modified cursor keys among them.
    static TerminalKeyMap ForCurrentTerminal();
    // The given key strings, the first given a string keeping it: a map of
    // known strings, for a reading that does not depend on a terminal's.
    struct Sequence {
        std::string_view bytes;
        std::optional<RawKey> key;
    };
    static TerminalKeyMap Of(std::initializer_list<Sequence> sequences)
    {
        TerminalKeyMap map;
        for (const Sequence& sequence : sequences)
            map.AddSequence(sequence.bytes, sequence.key);
        return map;
    }

    struct Match {
        enum class Kind : std::uint8_t { None, Prefix, Key };
        Kind kind = Kind::None;
        std::size_t length = 0;     // of the key string, for a key
        std::optional<RawKey> key;  // nothing for a key the PC lacks
    };
    // What `bytes` begin with: a key string, the start of one, or neither.
    Match Find(std::span<const std::uint8_t> bytes) const;

private:
    void Add(const char* name, std::optional<RawKey> key);
    void AddSequence(std::string_view sequence, std::optional<RawKey> key);

    struct Entry {
        std::string sequence;
        std::optional<RawKey> key;
    };
    std::vector<Entry> entries_;
};

// A character typed at the terminal; nothing when code page 437 lacks it.
std::optional<RawKey> CharacterKey(char32_t character);

// The key for bytes that make no character in the locale's encoding
// (invalid UTF-8, a lead byte with nothing after it, any byte above 127 in
// a 7-bit locale): an extended key the PC keyboard does not send, which the
// field editor refuses as it refuses every key without a code.
inline constexpr RawKey NoCharacterKey = RawKey::Extended(0);

// The bytes a terminal sends, read into the locale's characters one byte at
// a time, as mbrtowc reads them. Bytes that make no character are told as
// such, and the byte that showed it is read afresh: nothing behind them is
// lost.
class CharacterDecoder {
public:
    struct Result {
        enum class Kind : std::uint8_t { Pending, Character, NotACharacter };
        Kind kind = Kind::Pending;
        char32_t character = 0;
        // With NotACharacter: the byte given cut short the bytes before it,
        // which are the ones that make no character; it is to be given again.
        bool giveAgain = false;
    };

    Result Feed(std::uint8_t byte);
    // Bytes of a character are waiting for the rest of it.
    bool Pending() const { return pending_ > 0; }
    // Drops the bytes waiting: nothing more of their character came.
    void Reset();

private:
    std::mbstate_t state_{};
    std::size_t pending_ = 0;
};

// The Alt key whose character came after ESC, when the PC keyboard has one.
std::optional<RawKey> AltKey(char32_t character);

// The keys in the bytes a terminal has sent, as they come.
class TerminalInputDecoder {
public:
    // The key map is asked for the first time bytes come.
    explicit TerminalInputDecoder(const TerminalKeyMap& (*keyMap)()) : keyMap_(keyMap) {}

    // Room for this many more bytes.
    std::size_t Room() const { return bytes_.size() - count_; }
    void Feed(std::span<const std::uint8_t> bytes);

    struct Keys {
        KeyRing<1024>& keys;
        bool breakTyped = false;  // Ctrl+C, which on the PC is Ctrl-Break rather than a key
    };
    // Reads keys out of the bytes fed. While `moreMayCome`, bytes that are
    // the start of a key string or of a character are left for what comes
    // next; otherwise they are read as they stand. True when bytes are left.
    bool Decode(bool moreMayCome, Keys& out);

private:
    struct Unit {
        enum class Kind : std::uint8_t { Nothing, Waiting, Character, Key, NotACharacter };
        Kind kind = Kind::Nothing;
        char32_t character = 0;
        std::optional<RawKey> key;
    };
    Unit Next(bool moreMayCome);
    void Deliver(const Unit& unit, Keys& out);
    void Drop(std::size_t count);

    const TerminalKeyMap& (*keyMap_)();
    std::array<std::uint8_t, 512> bytes_{};
    std::size_t count_ = 0;
    CharacterDecoder characters_;
    bool heldEscape_ = false;  // an ESC that is Alt if a character follows it
};

}  // namespace platform::posix

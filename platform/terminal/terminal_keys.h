#pragma once

// How the keys a terminal sends become the keys of a PC keyboard: ordinary
// keys as their code page 437 character, the others as extended keys with
// the PC scan code of the same key.

#include <cstdint>
#include <cwchar>
#include <optional>
#include <unordered_map>

#include "platform/console/key_buffer.h"

namespace platform {

// The ncurses key codes of the terminal set up last, each with its PC key.
class TerminalKeyMap {
public:
    // Needs keypad mode on: the codes of the terminal's extended key names
    // (Ctrl+PgUp is kPRV5, for one) are assigned by ncurses only then.
    static TerminalKeyMap ForCurrentTerminal();

    // The PC key for an ncurses key code; nothing for a key the PC lacks.
    std::optional<RawKey> Find(int keyCode) const;

private:
    std::unordered_map<int, RawKey> keys_;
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

}  // namespace platform

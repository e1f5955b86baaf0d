#pragma once

// How the keys a terminal sends become the keys of a PC keyboard: ordinary
// keys as their code page 437 character, the others as extended keys with
// the PC scan code of the same key.

#include <cstdint>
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

// The Alt key whose character came after ESC, when the PC keyboard has one.
std::optional<RawKey> AltKey(char32_t character);

}  // namespace platform

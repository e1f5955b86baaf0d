#pragma once

// The control characters the console acts on as text (BEL, BS, LF, CR) and
// the keys that arrive as one (Backspace, Tab, ENTER as CR, Esc), in one
// table for every layer and, through platform/dos/console.h, for the
// system's modules.

#include <cstdint>

namespace ControlCharacter {

inline constexpr std::uint8_t CtrlC = 0x03;  // Ctrl-Break on the PC, not a key
inline constexpr std::uint8_t Bell = 0x07;
inline constexpr std::uint8_t Backspace = 0x08;
inline constexpr std::uint8_t Tab = 0x09;
inline constexpr std::uint8_t LineFeed = 0x0A;
inline constexpr std::uint8_t CarriageReturn = 0x0D;  // also ENTER
inline constexpr std::uint8_t Escape = 0x1B;
inline constexpr std::uint8_t Delete = 0x7F;

}  // namespace ControlCharacter

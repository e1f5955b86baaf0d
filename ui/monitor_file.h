#pragma once

// What @MONITOR.DAT holds, as the monitor question stores its answers: C
// selects the colour screen; ENTER, stored as itself, monochrome. Rules
// only, with no state, so the platform's start-up can read them too.

#include <cstdint>

#include "platform/dos/console.h"

inline constexpr std::uint8_t ColorChoice = 'C';
inline constexpr std::uint8_t MonochromeChoice = ControlCharacter::CarriageReturn;

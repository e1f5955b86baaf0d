#pragma once

// What @MONITOR.DAT holds, as the monitor question stores its answers: C
// selects the colour screen; ENTER, stored as itself, monochrome. Rules
// only, with no state and nothing of the platform, so the shared host can
// read them too (--show and --setup).

#include <cstdint>

inline constexpr std::uint8_t ColorChoice = 'C';
inline constexpr std::uint8_t MonochromeChoice = 13;  // ENTER, as the key arrives: a carriage return

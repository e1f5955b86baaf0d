#pragma once

// Every keystroke as one byte: ordinary keys as their character, the PC's
// extended editing keys (0 followed by a scan code) as the codes below, and
// any other extended key as 0.

#include <cstdint>

#include "platform/dos/console.h"

inline constexpr std::uint8_t KeyUp = 15;
inline constexpr std::uint8_t KeyDown = 11;
inline constexpr std::uint8_t KeyRight = 21;
inline constexpr std::uint8_t KeyLeft = 7;
inline constexpr std::uint8_t KeyBackspace = ControlCharacter::Backspace;  // arrives as character 8
inline constexpr std::uint8_t KeyIns = 1;
inline constexpr std::uint8_t KeyDel = 2;
inline constexpr std::uint8_t KeyPgUp = 3;
inline constexpr std::uint8_t KeyPgDn = 4;
inline constexpr std::uint8_t KeyHome = 5;
inline constexpr std::uint8_t KeyEnd = 6;
inline constexpr std::uint8_t KeyEsc = ControlCharacter::Escape;          // arrives as character 27
inline constexpr std::uint8_t KeyShiftTab = 10;
inline constexpr std::uint8_t KeyTab = ControlCharacter::Tab;             // arrives as character 9
inline constexpr std::uint8_t KeyCtrlPgUp = 14;
inline constexpr std::uint8_t KeyCtrlPgDn = 16;

// Waits for one keystroke and returns its code; nothing is echoed. Both
// halves of an extended key are taken. Letters keep the case typed. A control
// character whose value equals a key code cannot be told from that key.
std::uint8_t ReadKeyCode();

// True while a keystroke waits to be read; does not wait and takes nothing.
bool KeyWaiting();

// A key code with a lower-case letter a to z folded to upper case, for the
// prompts that want upper case; every other code as it is.
std::uint8_t FoldToUpperCase(std::uint8_t key);

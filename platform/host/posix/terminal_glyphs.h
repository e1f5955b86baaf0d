#pragma once

// The character the terminal draws for each code page 437 byte: its Unicode
// glyph, or a printable ASCII look-alike where the terminal cannot show the
// glyph (a locale that is not UTF-8, or a glyph not one column wide).

#include <array>
#include <cstdint>

namespace platform::posix {

using GlyphTable = std::array<wchar_t, 256>;

GlyphTable TerminalGlyphs(bool utf8);

// A printable ASCII character that resembles the byte's glyph.
char AsciiApproximation(std::uint8_t byte);

}  // namespace platform::posix

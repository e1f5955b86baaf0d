#pragma once

// The character the terminal draws for each code page 437 byte: its Unicode
// glyph, or a printable ASCII look-alike where the terminal cannot show the
// glyph (a locale that is not UTF-8, or a glyph not one column wide).

#include <array>
#include <cstdint>

namespace platform::posix {

using GlyphTable = std::array<wchar_t, 256>;

GlyphTable TerminalGlyphs(bool utf8);

// The glyphs of the user's terminal, its character set asked only when a
// byte outside printable ASCII is to be drawn: printable ASCII is the same
// in every character set, and most screens hold nothing else.
class TerminalGlyphSet {
public:
    explicit TerminalGlyphSet(bool (*utf8)()) : utf8_(utf8) {}
    char32_t operator[](std::uint8_t byte)
    {
        if (byte >= FirstPrintable && byte <= LastPrintable)
            return byte;
        if (!decided_) {
            table_ = TerminalGlyphs(utf8_());
            decided_ = true;
        }
        return static_cast<char32_t>(table_[byte]);
    }

private:
    static constexpr std::uint8_t FirstPrintable = 0x20;
    static constexpr std::uint8_t LastPrintable = 0x7E;
    bool (*utf8_)();
    bool decided_ = false;
    GlyphTable table_{};
};

// A printable ASCII character that resembles the byte's glyph.
char AsciiApproximation(std::uint8_t byte);

}  // namespace platform::posix

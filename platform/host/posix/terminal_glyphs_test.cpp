/*
 * Checks the ASCII look-alikes byte by byte: first that all 256 stay printable, then that
 * printable ASCII is unchanged, then chosen pictures from both lookup strings.
 */
#include "platform/host/posix/terminal_glyphs.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AsciiApproximation, EveryByteBecomesOnePrintableAsciiCharacter)
{
    // An int counter, since a std::uint8_t would wrap from 255 to 0 and never end the loop.
    for (int byte = 0; byte < 256; ++byte) {
        const char shown = posix::AsciiApproximation(static_cast<std::uint8_t>(byte));
        EXPECT_GE(shown, ' ') << "byte " << byte;
        EXPECT_LE(shown, '~') << "byte " << byte;
    }
}

TEST(AsciiApproximation, PrintableAsciiStandsForItself)
{
    // Stops at 7Eh because 7Fh does not stand for itself: it becomes '^'.
    for (int byte = ' '; byte <= '~'; ++byte)
        EXPECT_EQ(posix::AsciiApproximation(static_cast<std::uint8_t>(byte)), static_cast<char>(byte));
}

TEST(AsciiApproximation, BoxDrawingKeepsItsShape)
{
    struct Case {
        std::uint8_t byte;
        char shown;
    };
    // Bytes from 80h up index HighGlyphs less 80h: 0xBA reads entry 3Ah, the eleventh on the B0h
    // line, '|'.
    constexpr Case cases[] = {
        {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '='}, {0xDA, '+'}, {0xC5, '+'},
        {0xBC, '+'}, {0xDB, '#'}, {0xB0, '#'}, {0x10, '>'}, {0x11, '<'}, {0x18, '^'},
        {0x19, 'v'}, {0x82, 'e'}, {0x9A, 'U'}, {0xFF, ' '}, {0x00, ' '},
    };
    // The int{} makes a failure print the byte as a number, not as a raw character.
    for (const Case& test : cases)
        EXPECT_EQ(posix::AsciiApproximation(test.byte), test.shown) << "byte " << int{test.byte};
}

}  // namespace
}  // namespace platform

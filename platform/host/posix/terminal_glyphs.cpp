#include "platform/host/posix/terminal_glyphs.h"

#include <string_view>
#include <wchar.h>

#include "platform/console/cp437.h"

namespace platform::posix {
namespace {

constexpr std::uint8_t FirstAscii = 0x20;
constexpr std::uint8_t House = 0x7F;
constexpr std::uint8_t FirstHighByte = 0x80;

// The PC's pictures 00h to 1Fh: faces, card suits, notes, arrows.
constexpr std::string_view LowPictures = " oo****.#o#o+dd*><|!PS_|^v><L-^v";

// 80h to FFh, sixteen to a line: accented letters, currency, shades and
// blocks, box drawing, Greek letters and mathematical signs.
constexpr std::string_view HighGlyphs =
    "CueaaaaceeeiiiAA"  // 80h
    "EaAooouuyOUcLYPf"  // 90h
    "aiounNao?--?" "?!<>"  // A0h, split so no trigraph forms
    "###|++++++|+++++"  // B0h
    "++++-++++++++=++"  // C0h
    "+++++++++++#####"  // D0h
    "aBGpSsutFTOd8fen"  // E0h
    "=+><()/~o..vn2# ";  // F0h

static_assert(LowPictures.size() == FirstAscii);
static_assert(HighGlyphs.size() == 256 - FirstHighByte);

}  // namespace

char AsciiApproximation(std::uint8_t byte)
{
    if (byte < FirstAscii)
        return LowPictures[byte];
    if (byte == House)
        return '^';
    if (byte < FirstHighByte)
        return static_cast<char>(byte);
    return HighGlyphs[byte - FirstHighByte];
}

GlyphTable TerminalGlyphs(bool utf8)
{
    GlyphTable glyphs{};
    for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
        const auto code = static_cast<std::uint8_t>(byte);
        const auto glyph = static_cast<wchar_t>(Cp437ToUnicode(code));
        glyphs[byte] = utf8 && wcwidth(glyph) == 1 ? glyph : static_cast<wchar_t>(AsciiApproximation(code));
    }
    return glyphs;
}

}  // namespace platform::posix

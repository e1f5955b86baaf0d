#include "testing/terminal_output_check.h"

#include <cstdint>
#include <cstdio>

#include "platform/console/control_characters.h"

namespace e2e {
namespace {

constexpr unsigned char FirstHighByte = 0x80;
constexpr char32_t FirstC1 = 0x80;
constexpr char32_t LastC1 = 0x9F;

// The bare control bytes a terminal's description uses to move and to ring: BEL, BS, HT, LF, CR.
bool IsFormatEffector(unsigned char byte)
{
    return byte == 0x07 || byte == 0x08 || byte == 0x09 || byte == 0x0A || byte == 0x0D;
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// The length of the escape sequence at the start of `text`, 0 when it is none
// a terminal library sends: CSI with its parameters, OSC up to BEL or ST, or
// ESC with intermediates and a final byte (charset choice, keypad modes, ...).
std::size_t EscapeSequenceLength(std::string_view text)
{
    if (text.size() < 2)
        return 0;
    const auto at = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    std::size_t index = 2;
    switch (at(1)) {
    case '[':
        while (index < text.size() && InRange(at(index), 0x30, 0x3F))
            ++index;
        while (index < text.size() && InRange(at(index), 0x20, 0x2F))
            ++index;
        return index < text.size() && InRange(at(index), 0x40, 0x7E) ? index + 1 : 0;
    case ']':
        for (; index < text.size(); ++index) {
            if (at(index) == 0x07)
                return index + 1;
            if (at(index) == ControlCharacter::Escape)
                return index + 1 < text.size() && text[index + 1] == '\\' ? index + 2 : 0;
            if (!InRange(at(index), 0x20, 0x7E))
                return 0;
        }
        return 0;
    case 'P':  // device control, privacy and application strings: never sent
    case 'X':
    case '^':
    case '_':
        return 0;
    default:
        break;
    }
    index = 1;
    while (index < text.size() && InRange(at(index), 0x20, 0x2F))
        ++index;
    return index < text.size() && InRange(at(index), 0x30, 0x7E) ? index + 1 : 0;
}

// The length of the UTF-8 character at the start of `text` and its code
// point; 0 when the bytes are not UTF-8 (overlong, a surrogate, cut short).
std::size_t Utf8Length(std::string_view text, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t smallest = 0;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[index]);
        if (!InRange(next, 0x80, 0xBF))
            return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < smallest || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::string Around(std::string_view output, std::size_t offset)
{
    const std::size_t first = offset < 16 ? 0 : offset - 16;
    std::string text;
    for (std::size_t index = first; index < output.size() && index < offset + 16; ++index) {
        char hex[8];
        std::snprintf(hex, sizeof hex, index == offset ? "[%02X] " : "%02X ",
                      static_cast<unsigned char>(output[index]));
        text += hex;
    }
    return text;
}

std::optional<std::string> ForeignByte(std::string_view output, bool utf8)
{
    std::size_t offset = 0;
    const auto foreign = [&](const char* what) {
        return std::optional<std::string>(std::string(what) + " at byte " + std::to_string(offset) + " of " +
                                          std::to_string(output.size()) + ": " + Around(output, offset));
    };
    while (offset < output.size()) {
        const auto byte = static_cast<unsigned char>(output[offset]);
        std::size_t length = 1;
        if (byte == ControlCharacter::Escape) {
            length = EscapeSequenceLength(output.substr(offset));
            if (length == 0)
                return foreign("an ESC that starts no control sequence");
        } else if (byte < 0x20) {
            if (!IsFormatEffector(byte))
                return foreign("a raw C0 control byte");
        } else if (byte == ControlCharacter::Delete) {
            return foreign("DEL");
        } else if (byte >= FirstHighByte) {
            if (!utf8)
                return foreign("a byte above 7Fh in a 7-bit locale");
            char32_t codePoint = 0;
            length = Utf8Length(output.substr(offset), codePoint);
            if (length == 0)
                return foreign("a byte that is not UTF-8");
            if (codePoint >= FirstC1 && codePoint <= LastC1)
                return foreign("a C1 control character");
        }
        offset += length;
    }
    return std::nullopt;
}

}  // namespace e2e

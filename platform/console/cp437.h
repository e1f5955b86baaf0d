#pragma once

// Code page 437, the PC's character set, and its Unicode glyphs. Bytes 01h
// to 1Fh and 7Fh are the PC's pictures (smileys, arrows, the house), not
// control characters: the display draws every byte as the PC would.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte whose glyph is `codePoint`, for keys typed outside ASCII.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);

void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform

#pragma once

// What a terminal may be sent, for tests that read a program's raw terminal
// output byte by byte: text, and the control sequences a terminal library
// writes (CSI, OSC, ESC with a final byte, the bare format effectors BEL, BS,
// HT, LF and CR); never a raw C0 or C1 control byte, DEL, or bytes that are
// not UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace e2e {

// What is wrong with the first byte of `output` that is neither text nor
// part of a control sequence; nothing when every byte is one or the other.
// Text is UTF-8 without C1 controls, or in a 7-bit locale plain ASCII.
std::optional<std::string> ForeignByte(std::string_view output, bool utf8);

// The bytes around `offset` in hex, the one at `offset` in brackets.
std::string Around(std::string_view output, std::size_t offset);

}  // namespace e2e

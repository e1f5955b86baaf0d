#pragma once

// How --show and --setup word what they find: a file's fault as the error
// block shows it, and bytes in hexadecimal.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// "Error #   5 File access denied".
std::string ErrorLine(std::int16_t code);

// "01 17 02 00 05".
std::string Hex(std::string_view bytes);

}  // namespace platform

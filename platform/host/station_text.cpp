/*
 * Turns a file error code or raw bytes into a line of text for display.
 */
#include "platform/host/station_text.h"

#include <cstdio>

#include "station/io_error_messages.h"

namespace platform {

std::string ErrorLine(std::int16_t code)
{
    char number[16];
    std::snprintf(number, sizeof number, "%*d", ErrorCodeWidth, code);
    return std::string("Error #") + number + " " + std::string(IoErrorMessage(code));
}

std::string Hex(std::string_view bytes)
{
    std::string text;
    for (const char byte : bytes) {
        char pair[4];
        // Without the cast a negative char, such as byte FF where char is signed, would widen to
        // FFFFFFFF and be cut short in `pair`.
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(byte));
        if (!text.empty())
            text += ' ';
        text += pair;
    }
    return text;
}

}  // namespace platform

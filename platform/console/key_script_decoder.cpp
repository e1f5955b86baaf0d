/*
 * Turns a byte stream into keys one byte at a time. Two flags carry what earlier bytes left open,
 * so a single decoder must see the whole stream in order.
 */
#include "platform/console/key_script_decoder.h"

#include "platform/console/control_characters.h"

namespace platform {

std::optional<RawKey> KeyScriptDecoder::Feed(std::uint8_t byte)
{
    // Tested before anything else, so that 0, 10 or 13 after a 0 byte is a scan code, not a new
    // prefix or an ENTER.
    if (extendedPrefix_) {
        extendedPrefix_ = false;
        return RawKey::Extended(byte);
    }
    if (byte == 0) {
        extendedPrefix_ = true;
        afterCarriageReturn_ = false;  // an LF after the extended key is an ENTER of its own
        return std::nullopt;
    }
    if (newlineIsEnter_) {
        const bool pairedLineFeed = afterCarriageReturn_ && byte == ControlCharacter::LineFeed;
        // Updated only after the pairing test has read it, and before the returns, so CR LF LF
        // gives two ENTERs, not one.
        afterCarriageReturn_ = byte == ControlCharacter::CarriageReturn;
        if (pairedLineFeed)
            return std::nullopt;
        if (byte == ControlCharacter::LineFeed)
            return RawKey::Ordinary(ControlCharacter::CarriageReturn);
    }
    return RawKey::Ordinary(byte);
}

}  // namespace platform

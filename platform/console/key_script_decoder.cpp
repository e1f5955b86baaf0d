#include "platform/console/key_script_decoder.h"

namespace platform {
namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;

}  // namespace

std::optional<RawKey> KeyScriptDecoder::Feed(std::uint8_t byte)
{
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
        const bool pairedLineFeed = afterCarriageReturn_ && byte == LineFeed;
        afterCarriageReturn_ = byte == CarriageReturn;
        if (pairedLineFeed)
            return std::nullopt;
        if (byte == LineFeed)
            return RawKey::Ordinary(CarriageReturn);
    }
    return RawKey::Ordinary(byte);
}

}  // namespace platform

/*
 * Feeds whole strings through a fresh decoder and compares the resulting key lists, first for
 * 0-prefixed scan codes, then for line ends with newlineIsEnter on and off.
 */
#include "platform/console/key_script_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

std::vector<RawKey> Decode(const std::string& bytes, bool newlineIsEnter)
{
    KeyScriptDecoder decoder(newlineIsEnter);
    std::vector<RawKey> keys;
    for (char byte : bytes)
        if (const auto key = decoder.Feed(static_cast<std::uint8_t>(byte)))
            keys.push_back(*key);
    return keys;
}

TEST(KeyScriptDecoderTest, AZeroByteMakesTheNextByteAScanCode)
{
    // The explicit length keeps the embedded zeros, at which a plain C string would stop. In the
    // final 0 0 pair the second zero is the scan code, so 'b' is an ordinary key again.
    const auto keys = Decode(std::string("a\0\x48\0\0b", 6), false);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], RawKey::Ordinary('a'));
    EXPECT_EQ(keys[1], RawKey::Extended(0x48));
    EXPECT_EQ(keys[2], RawKey::Extended(0x00));
    EXPECT_EQ(keys[3], RawKey::Ordinary('b'));
}

TEST(KeyScriptDecoderTest, ForScriptsLineEndsAreEnterOnce)
{
    struct Case {
        std::string bytes;
        std::vector<RawKey> expected;
    };
    const RawKey enter = RawKey::Ordinary(13);
    // In the last case the extended key separates CR from LF, so the LF is no longer the second
    // half of a pair and gives its own ENTER.
    for (const Case& c : {Case{"1\n", {RawKey::Ordinary('1'), enter}},
                          Case{"1\r\n2", {RawKey::Ordinary('1'), enter, RawKey::Ordinary('2')}},
                          Case{"\r\r", {enter, enter}},
                          Case{"\n\n", {enter, enter}},
                          Case{std::string("\r\0\x48\n", 4), {enter, RawKey::Extended(0x48), enter}}}) {
        EXPECT_EQ(Decode(c.bytes, true), c.expected);
    }
    EXPECT_EQ(Decode("\n", false), std::vector<RawKey>{RawKey::Ordinary(10)});
}

}  // namespace
}  // namespace platform

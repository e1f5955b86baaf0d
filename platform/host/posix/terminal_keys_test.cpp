// The bytes a terminal sends, read into PC keys: key strings, characters of
// the locale, ESC as Alt, bytes that make no character, Ctrl+C.

#include "platform/host/posix/terminal_keys.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console/control_characters.h"

namespace platform {
namespace {

constexpr RawKey Up = RawKey::Extended(0x48);
constexpr RawKey Home = RawKey::Extended(0x47);
constexpr RawKey F1 = RawKey::Extended(0x3B);
constexpr RawKey AltX = RawKey::Extended(0x2D);
constexpr RawKey AltLeftBracket = RawKey::Extended(0x1A);
constexpr RawKey Escape = RawKey::Ordinary(ControlCharacter::Escape);

RawKey Key(char character)
{
    return RawKey::Ordinary(static_cast<std::uint8_t>(character));
}

// An xterm's strings, and one that begins another (as vt100's do).
const posix::TerminalKeyMap& Keys()
{
    static const posix::TerminalKeyMap map = posix::TerminalKeyMap::Of({
        {"\x1bOA", Up},
        {"\x1bOH", Home},
        {"\x1bOP", F1},
        {"\x1b[1;8A", std::nullopt},  // Ctrl+Alt+Shift+Up, which the PC lacks
        {"\x1b[2", std::nullopt},
        {"\x1b[2~", RawKey::Extended(0x52)},
    });
    return map;
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    bool moreMayCome;  // as the bytes end: whether more may still come
    std::vector<RawKey> keys;
    bool breakTyped = false;
    bool left = false;  // bytes wait for more
};

void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerminalInputDecoderTest : public ::testing::TestWithParam<DecodeCase> {
protected:
    static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
    static void TearDownTestSuite() { std::setlocale(LC_CTYPE, "C"); }
};

TEST_P(TerminalInputDecoderTest, ReadsTheKeysTheBytesMake)
{
    const DecodeCase& c = GetParam();
    posix::TerminalInputDecoder decoder(Keys);
    decoder.Feed(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    KeyRing<1024> ring;
    posix::TerminalInputDecoder::Keys out{ring};
    EXPECT_EQ(decoder.Decode(c.moreMayCome, out), c.left);
    std::vector<RawKey> keys;
    while (!ring.Empty())
        keys.push_back(ring.Pop());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(out.breakTyped, c.breakTyped);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, TerminalInputDecoderTest,
    ::testing::Values(
        DecodeCase{"Characters", "ab1", false, {Key('a'), Key('b'), Key('1')}},
        DecodeCase{"AKeyString", "\x1bOA", false, {Up}},
        DecodeCase{"KeyStringsInARow", "\x1bOA\x1bOHz", false, {Up, Home, Key('z')}},
        // The shortest string the bytes begin with is the key, as ncurses reads them.
        DecodeCase{"TheShortestStringWins", "\x1b[2~", false, {Key('~')}},
        DecodeCase{"AKeyThePcLacksIsDropped", "\x1b[1;8Aq", false, {Key('q')}},
        DecodeCase{"EscapeThenACharacterIsAlt", "\x1bx", false, {AltX}},
        DecodeCase{"EscapeTwiceThenAKey", "\x1b\x1b\x1bOA", false, {Escape, Escape, Up}},
        // The start of a key string waits for the rest; once no more comes
        // it is ESC and what followed, here Alt with '['.
        DecodeCase{"APrefixWaitsForMore", "\x1b[", true, {}, false, true},
        DecodeCase{"APrefixWithNothingMoreToCome", "\x1b[", false, {AltLeftBracket}},
        DecodeCase{"ALoneEscapeWaitsForMore", "\x1b", true, {}, false, true},
        DecodeCase{"ALoneEscape", "\x1b", false, {Escape}},
        DecodeCase{"AUtf8Character", "\xc3\xa9", false, {RawKey::Ordinary(130)}},
        DecodeCase{"HalfACharacterWaitsForMore", "\xc3", true, {}, false, true},
        DecodeCase{"HalfACharacterWithNothingMoreToCome", "\xc3", false, {posix::NoCharacterKey}},
        DecodeCase{"ABadByteIsOneRefusedKey", "\xffq", false, {posix::NoCharacterKey, Key('q')}},
        DecodeCase{"ACharacterCutShortByAByte", "\xe2\x82q", false, {posix::NoCharacterKey, Key('q')}},
        DecodeCase{"ACharacterCutShortByAKeyString", "\xc3\x1bOA", false, {posix::NoCharacterKey, Up}},
        DecodeCase{"ACharacterWithoutAGlyphIsDropped", "\xe2\x82\xac" "a", false, {Key('a')}},
        DecodeCase{"DeleteIsBackspace", "\x7f", false, {Key('\b')}},
        // Ctrl+C is no key: it asks for a break, the keys around it stay.
        DecodeCase{"CtrlCBetweenKeys", "a\x03" "b", false, {Key('a'), Key('b')}, true}),
    [](const ::testing::TestParamInfo<DecodeCase>& test) { return std::string(test.param.name); });

// The rest of a key string arriving later, as a slow line brings it.
TEST(TerminalInputDecoder, AKeyStringInTwoPiecesIsOneKey)
{
    posix::TerminalInputDecoder decoder(Keys);
    KeyRing<1024> ring;
    posix::TerminalInputDecoder::Keys out{ring};
    const std::uint8_t first[] = {0x1b, 'O'};
    const std::uint8_t rest[] = {'P'};
    decoder.Feed(first);
    EXPECT_TRUE(decoder.Decode(true, out));
    EXPECT_TRUE(ring.Empty());
    decoder.Feed(rest);
    EXPECT_FALSE(decoder.Decode(true, out));
    ASSERT_EQ(ring.Size(), 1u);
    EXPECT_EQ(ring.Pop(), F1);
}

}  // namespace
}  // namespace platform

#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/rig.h"
#include "testing/test_keys.h"

namespace {

using platform::testing::Rig;
namespace keys = ui_test;

struct KeyCase {
    const char* name;
    std::string typed;
    std::uint8_t code;
};

const KeyCase KeyCases[] = {
    // The editing keys, delivered as extended keys.
    {"Up", keys::Up, KeyUp},
    {"Down", keys::Down, KeyDown},
    {"Right", keys::Right, KeyRight},
    {"Left", keys::Left, KeyLeft},
    {"Ins", keys::Ins, KeyIns},
    {"Del", keys::Del, KeyDel},
    {"PgUp", keys::PgUp, KeyPgUp},
    {"PgDn", keys::PgDn, KeyPgDn},
    {"Home", keys::Home, KeyHome},
    {"End", keys::End, KeyEnd},
    {"ShiftTab", keys::ShiftTab, KeyShiftTab},
    {"CtrlPgUp", keys::CtrlPgUp, KeyCtrlPgUp},
    {"CtrlPgDn", keys::CtrlPgDn, KeyCtrlPgDn},
    // Ordinary keys pass through unchanged.
    {"Backspace", keys::Backspace, KeyBackspace},
    {"Tab", keys::Tab, KeyTab},
    {"Esc", keys::Esc, KeyEsc},
    {"Enter", keys::Enter, 13},
    {"Space", " ", 32},
    {"LowerA", "a", 97},
    {"UpperA", "A", 65},
    {"Cp437Byte", "\x82", 0x82},
    // Extended keys without a code of their own.
    {"F1", keys::F1, 0},
    {"F10", keys::Extended('\x44'), 0},
    {"F12", keys::Extended('\x86'), 0},
    {"AltX", keys::Extended('\x2D'), 0},
    {"CtrlLeft", keys::Extended('\x73'), 0},
    // Control characters that share a key's code.
    {"CtrlA", "\x01", KeyIns},
    {"CtrlB", "\x02", KeyDel},
    {"CtrlC", "\x03", KeyPgUp},
    {"CtrlD", "\x04", KeyPgDn},
    {"CtrlE", "\x05", KeyHome},
    {"CtrlF", "\x06", KeyEnd},
    {"CtrlG", "\x07", KeyLeft},
    {"CtrlJ", "\x0A", KeyShiftTab},
    {"CtrlK", "\x0B", KeyDown},
    {"CtrlN", "\x0E", KeyCtrlPgUp},
    {"CtrlO", "\x0F", KeyUp},
    {"CtrlP", "\x10", KeyCtrlPgDn},
    {"CtrlU", "\x15", KeyRight},
};

class ReadKeyCodeTest : public ::testing::TestWithParam<KeyCase> {};

// Each key is followed by 'z', which must come back on the next read: an
// extended key gives up both halves, never leaving its scan code behind.
TEST_P(ReadKeyCodeTest, GivesOneCodePerKeystroke)
{
    Rig rig;
    rig.Type(GetParam().typed + "z");
    std::uint8_t first = 0xFF;
    std::uint8_t second = 0xFF;
    EXPECT_EQ(-1, rig.Run([&] {
        first = ReadKeyCode();
        second = ReadKeyCode();
    }));
    EXPECT_EQ(GetParam().code, first);
    EXPECT_EQ('z', second);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReadKeyCodeTest, ::testing::ValuesIn(KeyCases),
                         [](const auto& generated) { return std::string(generated.param.name); });

TEST(KeyWaitingTest, FalseOnAnEmptyBufferWithoutWaiting)
{
    Rig rig;
    rig.Type("a");  // typed only once the program waits for a key
    bool waiting = true;
    EXPECT_EQ(-1, rig.Run([&] { waiting = KeyWaiting(); }));
    EXPECT_FALSE(waiting);
}

TEST(KeyWaitingTest, TrueUntilTheWaitingKeyIsRead)
{
    Rig rig;
    rig.TypeAhead(keys::Up + "a");
    bool beforeReading = false;
    bool afterFirst = false;
    bool afterSecond = true;
    bool stillWaiting = false;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    EXPECT_EQ(-1, rig.Run([&] {
        beforeReading = KeyWaiting();
        stillWaiting = KeyWaiting();
        first = ReadKeyCode();
        afterFirst = KeyWaiting();
        second = ReadKeyCode();
        afterSecond = KeyWaiting();
    }));
    EXPECT_TRUE(beforeReading);
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(KeyUp, first);
    EXPECT_TRUE(afterFirst);
    EXPECT_EQ('a', second);
    EXPECT_FALSE(afterSecond);
}

}  // namespace

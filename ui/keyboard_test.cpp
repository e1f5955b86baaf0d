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

// The codes are the PC's, written out: a wrong value among the constants
// must not pass.
const KeyCase KeyCases[] = {
    // The editing keys, delivered as extended keys.
    {"Up", keys::Up, 15},
    {"Down", keys::Down, 11},
    {"Right", keys::Right, 21},
    {"Left", keys::Left, 7},
    {"Ins", keys::Ins, 1},
    {"Del", keys::Del, 2},
    {"PgUp", keys::PgUp, 3},
    {"PgDn", keys::PgDn, 4},
    {"Home", keys::Home, 5},
    {"End", keys::End, 6},
    {"ShiftTab", keys::ShiftTab, 10},
    {"CtrlPgUp", keys::CtrlPgUp, 14},
    {"CtrlPgDn", keys::CtrlPgDn, 16},
    // Ordinary keys pass through unchanged.
    {"Backspace", keys::Backspace, 8},
    {"Tab", keys::Tab, 9},
    {"Esc", keys::Esc, 27},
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
    {"CtrlA", "\x01", 1},
    {"CtrlB", "\x02", 2},
    {"CtrlC", "\x03", 3},
    {"CtrlD", "\x04", 4},
    {"CtrlE", "\x05", 5},
    {"CtrlF", "\x06", 6},
    {"CtrlG", "\x07", 7},
    {"CtrlJ", "\x0A", 10},
    {"CtrlK", "\x0B", 11},
    {"CtrlN", "\x0E", 14},
    {"CtrlO", "\x0F", 15},
    {"CtrlP", "\x10", 16},
    {"CtrlU", "\x15", 21},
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
    EXPECT_EQ(15, first);  // the Up arrow
    EXPECT_TRUE(afterFirst);
    EXPECT_EQ('a', second);
    EXPECT_FALSE(afterSecond);
}

}  // namespace

// The terminal console end to end: the probe program in a pseudo-terminal,
// its output read by libvterm as a user's terminal would show it.

#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <termios.h>

#include <gtest/gtest.h>

#include "platform/console/cp437.h"
#include "platform/host/posix/terminal_glyphs.h"
#include "tools/term_harness/terminal_session.h"

namespace platform {
namespace {

using term_harness::LaunchOptions;
using term_harness::Position;
using term_harness::TerminalSession;

// Where the probe draws what.
constexpr int GlyphsPerRow = 32;
constexpr int FirstAttributeRow = 10;
constexpr int KeyRow = 20;
constexpr int StatusRow = 25;
constexpr const char* ReadyText = "probe ready";
constexpr char32_t EndKey = U'$';
constexpr int BreakExitCode = 255;

// The ANSI palette index of each PC colour 0-7 (blue is 4, red is 1 ...).
constexpr std::array<int, 8> AnsiOfPcColor{0, 4, 2, 6, 1, 5, 3, 7};

struct Window {
    int columns = 80;
    int rows = 25;
};

LaunchOptions ProbeOptions(const std::string& terminalType, Window window = {},
                           const std::string& locale = "C.UTF-8")
{
    LaunchOptions options;
    options.program = RTTYOFF_TERMINAL_PROBE;
    options.columns = window.columns;
    options.rows = window.rows;
    options.environment = {"TERM=" + terminalType, "LANG=" + locale, "LC_ALL=" + locale};
    return options;
}

// Until `row` reads exactly `text`: a picture may arrive in pieces.
bool WaitForRow(TerminalSession& session, int row, std::string_view text)
{
    return session.WaitFor([&] { return session.RowText(row) == text; });
}

// The probe's whole picture is there: its last row is drawn and the cursor
// has gone to the key row, which the terminal learns last. In a window too
// short for the key row, the cursor is hidden instead.
bool WholePictureShown(TerminalSession& session)
{
    if (session.Rows() < KeyRow) {
        const int lastPictureRow = session.Rows() - 1;  // the last says the window is too small
        return session.Cell(GlyphsPerRow, lastPictureRow).character != U' ' && !session.CursorVisible();
    }
    if (session.Rows() < StatusRow)
        return session.Cursor() == Position{1, KeyRow};
    return session.RowText(StatusRow) == ReadyText && session.Cursor() == Position{1, KeyRow};
}

// Starts the probe and waits for its first whole picture.
std::unique_ptr<TerminalSession> StartProbe(const LaunchOptions& options)
{
    auto session = std::make_unique<TerminalSession>(options);
    EXPECT_TRUE(session->WaitFor([&] { return WholePictureShown(*session); }))
        << session->ScreenText() << session->StandardError();
    return session;
}

std::unique_ptr<TerminalSession> StartProbe(const std::string& terminalType = "xterm-256color")
{
    return StartProbe(ProbeOptions(terminalType));
}

Position GlyphCell(int byte)
{
    return Position{1 + byte % GlyphsPerRow, 1 + byte / GlyphsPerRow};
}

// What the terminal shows where the probe drew `byte`, `rowsUp` rows higher.
char32_t GlyphShown(const TerminalSession& session, int byte, int rowsUp = 0)
{
    const Position cell = GlyphCell(byte);
    return session.Cell(cell.column, cell.row - rowsUp).character;
}

// The probe's sample of attribute (background, foreground, blink).
term_harness::CellView AttributeSample(const TerminalSession& session, int foreground, int background, bool blink)
{
    return session.Cell(1 + foreground + (blink ? 16 : 0), FirstAttributeRow + background);
}

TEST(TerminalConsole, EveryByteShowsItsCodePage437Glyph)
{
    auto session = StartProbe();
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(GlyphShown(*session, byte), Cp437ToUnicode(static_cast<std::uint8_t>(byte))) << "byte " << byte;
    // Spot checks against the table itself: pictures, not control characters.
    EXPECT_EQ(GlyphShown(*session, 0x01), U'\x263A');
    EXPECT_EQ(GlyphShown(*session, 0x0A), U'\x25D9');
    EXPECT_EQ(GlyphShown(*session, 0x7F), U'\x2302');
    EXPECT_EQ(GlyphShown(*session, 0xB3), U'\x2502');
}

TEST(TerminalConsole, LocaleWithoutUtf8ShowsAsciiApproximations)
{
    auto session = StartProbe(ProbeOptions("xterm-256color", {}, "C"));
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(GlyphShown(*session, byte), static_cast<char32_t>(posix::AsciiApproximation(static_cast<std::uint8_t>(byte))))
            << "byte " << byte;
    }
}

struct ColorCase {
    const char* terminalType;
    // What the cell of PC foreground f, background b and blink must look like.
    void (*check)(const term_harness::CellView& cell, int foreground, int background, bool blink);
};

void CheckSixteenColors(const term_harness::CellView& cell, int foreground, int background, bool blink)
{
    EXPECT_EQ(cell.foreground, AnsiOfPcColor[foreground % 8] + (foreground >= 8 ? 8 : 0));
    EXPECT_EQ(cell.background, AnsiOfPcColor[background]);
    EXPECT_EQ(cell.blink, blink);
    EXPECT_FALSE(cell.bold);
    EXPECT_EQ(cell.character, U'X');
}

void CheckEightColors(const term_harness::CellView& cell, int foreground, int background, bool blink)
{
    EXPECT_EQ(cell.foreground, AnsiOfPcColor[foreground % 8]);
    EXPECT_EQ(cell.background, AnsiOfPcColor[background]);
    EXPECT_EQ(cell.bold, foreground >= 8);
    EXPECT_EQ(cell.blink, blink);
    EXPECT_EQ(cell.character, U'X');
}

void CheckMonochrome(const term_harness::CellView& cell, int foreground, int background, bool blink)
{
    EXPECT_EQ(cell.bold, foreground >= 8);
    EXPECT_EQ(cell.reverse, background != 0);
    EXPECT_EQ(cell.blink, blink);
    EXPECT_EQ(cell.character, foreground == background ? U' ' : U'X');
}

std::string TestName(std::string text)
{
    for (char& character : text) {
        if (!std::isalnum(static_cast<unsigned char>(character)))
            character = '_';
    }
    return text;
}

class TerminalColors : public testing::TestWithParam<ColorCase> {};

TEST_P(TerminalColors, EveryAttributeShowsItsColorsAndBlink)
{
    auto session = StartProbe(GetParam().terminalType);
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < 16; ++foreground) {
            for (bool blink : {false, true}) {
                SCOPED_TRACE(testing::Message() << "foreground " << foreground << " background "
                                                << background << " blink " << blink);
                GetParam().check(AttributeSample(*session, foreground, background, blink),
                                 foreground, background, blink);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalColors,
                         testing::Values(ColorCase{"xterm-256color", CheckSixteenColors},
                                         ColorCase{"xterm", CheckEightColors},
                                         ColorCase{"vt100", CheckMonochrome}),
                         [](const testing::TestParamInfo<ColorCase>& test) {
                             return TestName(test.param.terminalType);
                         });


TEST(TerminalConsole, ScreenSitsInTheTopLeftOfALargerWindow)
{
    auto session = StartProbe(ProbeOptions("xterm-256color", Window{100, 30}));
    EXPECT_EQ(session->Cell(2, 1).character, U'\x263A');
    EXPECT_EQ(session->Cell(80, 1).character, U'<');
    EXPECT_EQ(session->RowText(StatusRow), ReadyText);
    for (int row = 1; row <= 30; ++row) {
        for (int column = row > StatusRow ? 1 : 81; column <= 100; ++column)
            EXPECT_EQ(session->Cell(column, row).character, U' ') << column << "," << row;
    }
    EXPECT_EQ(session->Cursor(), (Position{1, KeyRow}));
    EXPECT_TRUE(session->CursorVisible());
}

TEST(TerminalConsole, SmallWindowShowsWhatFitsAndAResizeRedrawsTheRest)
{
    // The cursor's row lies below this window: no cursor rather than a wrong one.
    // The last row says what the window lacks, in short at this width.
    auto session = StartProbe(ProbeOptions("xterm-256color", Window{40, 12}));
    EXPECT_EQ(session->Cell(32, 1).character, U'\x25BC');
    EXPECT_EQ(session->Cell(33, 1).character, U' ');
    EXPECT_EQ(session->Cell(1, FirstAttributeRow + 1).character, U'X');
    EXPECT_TRUE(WaitForRow(*session, 12, "needs 80x25, has 40x12")) << session->ScreenText();

    session->Resize(80, 25);
    ASSERT_TRUE(session->WaitFor([&] { return WholePictureShown(*session); })) << session->ScreenText();
    EXPECT_EQ(session->Cell(80, 1).character, U'<');
    EXPECT_TRUE(session->CursorVisible());

    // A key read while the window is small shows once it is large again.
    session->Resize(60, 15);
    ASSERT_TRUE(session->WaitFor([&] { return !session->CursorVisible(); }));
    session->TypeCharacter(U'a');
    session->Resize(80, 25);
    ASSERT_TRUE(WaitForRow(*session, KeyRow, "key 1: 97")) << session->ScreenText();
    EXPECT_EQ(session->Cell(80, 1).character, U'<');

    // The cursor was hidden when the program ended: the terminal gets it back.
    session->Resize(60, 15);
    ASSERT_TRUE(session->WaitFor([&] { return !session->CursorVisible(); }));
    session->TypeCharacter(EndKey);
    ASSERT_TRUE(session->WaitForExit());
    EXPECT_TRUE(session->WaitFor([&] { return session->CursorVisible(); }));
}

TEST(TerminalConsole, LastPictureStaysAfterTheEndWithTheTerminalRestored)
{
    auto session = StartProbe();
    const termios before = session->Modes();
    // Raw, as the PC keyboard: no key makes a signal, holds the output or quotes the next.
    EXPECT_EQ(before.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "the probe runs in raw mode without echo";
    EXPECT_EQ(before.c_iflag & IXON, 0u) << "no flow control from the keyboard";
    session->TypeCharacter(EndKey);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);

    // The picture is printed again on the normal screen, with the row for
    // the shell prompt below it; in a window of 25 rows that pushes the top
    // row up by one.
    const int scrolled = 1;
    ASSERT_TRUE(session->WaitFor([&] {
        return !session->AlternateScreen() && session->RowText(StatusRow - scrolled) == ReadyText &&
               session->Cursor() == Position{1, StatusRow};
    })) << session->ScreenText();
    EXPECT_EQ(session->RowText(KeyRow - scrolled), "key 1: 36");
    EXPECT_EQ(session->Cell(1, 2 - scrolled).character, U' ');
    EXPECT_EQ(GlyphShown(*session, 0xB3, scrolled), U'\x2502');
    // Yellow on blue, blinking, as it was drawn.
    const auto kept = session->Cell(1 + 14 + 16, FirstAttributeRow + 1 - scrolled);
    EXPECT_EQ(kept.character, U'X');
    EXPECT_EQ(kept.foreground, 3 + 8);
    EXPECT_EQ(kept.background, 4);
    EXPECT_TRUE(kept.blink);
    EXPECT_TRUE(session->CursorVisible());

    const termios after = session->Modes();
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_NE(after.c_iflag & ICRNL, 0u);
}

TEST(TerminalConsole, CtrlCEndsWithCode255AndRestoresTheTerminal)
{
    auto session = StartProbe();
    session->TypeCharacter(U'c', VTERM_MOD_CTRL);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, BreakExitCode);
    ASSERT_TRUE(session->WaitFor([&] { return !session->AlternateScreen(); }));
    EXPECT_TRUE(session->CursorVisible());
    const termios after = session->Modes();
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_NE(after.c_lflag & ISIG, 0u);
}

TEST(TerminalConsole, WithoutTheTerminalLibraryTheScreenComesOutAsPlainLines)
{
    LaunchOptions options = ProbeOptions("xterm-256color");
    options.arguments = {"--terminal-library=libtinfo-not-installed.so.6"};
    TerminalSession session(options);
    session.TypeText("$\r");  // keys come as lines then, as from a script
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0) << "ended by signal " << status->signal;
    EXPECT_EQ(session.StandardError(),
              "rttyoff: the terminal library cannot be loaded (libtinfo-not-installed.so.6: cannot open shared object "
              "file: No such file or directory); the screen is written as plain lines when the program ends\n");
    EXPECT_TRUE(session.WaitFor([&] {
        return session.ScreenText().find(std::string("key 1: 36\n") + ReadyText + "\n") != std::string::npos;
    })) << session.ScreenText();
    EXPECT_FALSE(session.AlternateScreen());
}

TEST(TerminalConsole, BellRingsTheTerminalBell)
{
    auto session = StartProbe();
    session->TypeCharacter(U'!');
    ASSERT_TRUE(session->WaitFor([&] { return session->BellCount() == 1; }));
}

// Keys, as a terminal sends them, and what ReadRawKey gave for them.
struct KeyCase {
    const char* name;
    void (*press)(TerminalSession& session);
    const char* read;  // the character, and the scan code of an extended key
};

template <VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE>
void Press(TerminalSession& session)
{
    session.PressKey(key, modifiers);
}

template <char32_t character, VTermModifier modifiers = VTERM_MOD_NONE>
void Type(TerminalSession& session)
{
    session.TypeCharacter(character, modifiers);
}

void SendControlH(TerminalSession& session)
{
    session.SendBytes("\x08");
}

void SendDelete(TerminalSession& session)
{
    session.SendBytes("\x7F");
}

constexpr VTermKey F(int number)
{
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(number));
}

const KeyCase KeyCases[] = {
    {"Up", Press<VTERM_KEY_UP>, "0 72"},
    {"Down", Press<VTERM_KEY_DOWN>, "0 80"},
    {"Left", Press<VTERM_KEY_LEFT>, "0 75"},
    {"Right", Press<VTERM_KEY_RIGHT>, "0 77"},
    {"Home", Press<VTERM_KEY_HOME>, "0 71"},
    {"End", Press<VTERM_KEY_END>, "0 79"},
    {"PgUp", Press<VTERM_KEY_PAGEUP>, "0 73"},
    {"PgDn", Press<VTERM_KEY_PAGEDOWN>, "0 81"},
    {"Ins", Press<VTERM_KEY_INS>, "0 82"},
    {"Del", Press<VTERM_KEY_DEL>, "0 83"},
    {"CtrlPgUp", Press<VTERM_KEY_PAGEUP, VTERM_MOD_CTRL>, "0 132"},
    {"CtrlPgDn", Press<VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL>, "0 118"},
    {"CtrlLeft", Press<VTERM_KEY_LEFT, VTERM_MOD_CTRL>, "0 115"},
    {"CtrlRight", Press<VTERM_KEY_RIGHT, VTERM_MOD_CTRL>, "0 116"},
    {"CtrlHome", Press<VTERM_KEY_HOME, VTERM_MOD_CTRL>, "0 119"},
    {"CtrlEnd", Press<VTERM_KEY_END, VTERM_MOD_CTRL>, "0 117"},
    {"AltUp", Press<VTERM_KEY_UP, VTERM_MOD_ALT>, "0 152"},
    {"ShiftLeft", Press<VTERM_KEY_LEFT, VTERM_MOD_SHIFT>, "0 75"},
    {"BackspaceAsDelete", SendDelete, "8"},
    {"BackspaceAsControlH", SendControlH, "8"},
    {"BackspaceKey", Press<VTERM_KEY_BACKSPACE>, "8"},
    {"Enter", Press<VTERM_KEY_ENTER>, "13"},
    {"Tab", Press<VTERM_KEY_TAB>, "9"},
    {"ShiftTab", Press<VTERM_KEY_TAB, VTERM_MOD_SHIFT>, "0 15"},
    {"F1", Press<F(1)>, "0 59"},
    {"F10", Press<F(10)>, "0 68"},
    {"F11", Press<F(11)>, "0 133"},
    {"F12", Press<F(12)>, "0 134"},
    {"ShiftF1", Press<F(1), VTERM_MOD_SHIFT>, "0 84"},
    {"CtrlF2", Press<F(2), VTERM_MOD_CTRL>, "0 95"},
    {"AltF12", Press<F(12), VTERM_MOD_ALT>, "0 140"},
    {"AltQ", Type<U'q', VTERM_MOD_ALT>, "0 16"},
    {"AltM", Type<U'm', VTERM_MOD_ALT>, "0 50"},
    {"AltShiftA", Type<U'A', VTERM_MOD_ALT>, "0 30"},
    {"Alt1", Type<U'1', VTERM_MOD_ALT>, "0 120"},
    {"LetterA", Type<U'a'>, "97"},
    {"CapitalA", Type<U'A'>, "65"},
    {"Space", Type<U' '>, "32"},
    {"CtrlA", Type<U'a', VTERM_MOD_CTRL>, "1"},
    {"CtrlP", Type<U'p', VTERM_MOD_CTRL>, "16"},
    {"EAcute", Type<U'\u00E9'>, "130"},
    {"CCedilla", Type<U'\u00C7'>, "128"},
    {"Pound", Type<U'\u00A3'>, "156"},
};

struct KeyTest {
    const char* terminalType;
    KeyCase key;
};

void PrintTo(const KeyTest& test, std::ostream* out)
{
    *out << test.terminalType << " " << test.key.name;
}

class TerminalKeys : public testing::TestWithParam<KeyTest> {};

TEST_P(TerminalKeys, ArriveAsThePcKeyboardDeliversThem)
{
    auto session = StartProbe(GetParam().terminalType);
    GetParam().key.press(*session);
    const std::string expected = std::string("key 1: ") + GetParam().key.read;
    ASSERT_TRUE(WaitForRow(*session, KeyRow, expected)) << "read: " << session->RowText(KeyRow);
    // One key, one reading: nothing more follows it.
    session->TypeCharacter(U'z');
    ASSERT_TRUE(WaitForRow(*session, KeyRow, "key 2: 122")) << "read: " << session->RowText(KeyRow);
}

std::vector<KeyTest> AllKeyTests()
{
    std::vector<KeyTest> tests;
    for (const char* terminalType : {"xterm-256color", "xterm"}) {
        for (const KeyCase& key : KeyCases)
            tests.push_back(KeyTest{terminalType, key});
    }
    return tests;
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeys, testing::ValuesIn(AllKeyTests()),
                         [](const testing::TestParamInfo<KeyTest>& test) {
                             return TestName(std::string(test.param.terminalType) + "_" + test.param.key.name);
                         });

TEST(TerminalConsole, LoneEscapeArrivesWithoutWaitingForAnotherKey)
{
    auto session = StartProbe();
    const auto sent = std::chrono::steady_clock::now();
    session->PressKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(WaitForRow(*session, KeyRow, "key 1: 27")) << session->RowText(KeyRow);
    // ncurses waits a full second by default; the console sets about 50 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(700));
    session->TypeCharacter(U'q');
    ASSERT_TRUE(WaitForRow(*session, KeyRow, "key 2: 113")) << session->RowText(KeyRow);
}

TEST(TerminalConsole, CharacterWithoutCodePage437ByteIsIgnored)
{
    auto session = StartProbe();
    session->TypeCharacter(U'\u20AC');  // the euro sign
    session->TypeCharacter(U'a');
    ASSERT_TRUE(WaitForRow(*session, KeyRow, "key 1: 97")) << session->RowText(KeyRow);
}

}  // namespace
}  // namespace platform

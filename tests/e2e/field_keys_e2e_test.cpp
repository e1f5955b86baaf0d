// Keys from a real terminal reaching the field editor: the COM-port field of
// the first-run interview, drawn with '[' at column 70 and ']' at column 76.

#include <filesystem>

#include "testing/e2e_fixture.h"
#include "testing/exit_state_checks.h"

namespace e2e {
namespace {

// Drives the field editor with keys and raw bytes through a terminal session and reads the result
// back from the screen. One suite plays a list of strokes at the port field, then compares field
// text, cursor and status row together. Another sends bytes that form no character at three
// successive prompts, with valid keys right behind them at the last two. A closing test covers
// acceptance with Enter. Output arrives asynchronously, so each test waits for a prompt before it
// types and polls for what it expects.
constexpr int FirstTextColumn = 71;
constexpr int StatusRow = 25;

// One thing the operator does at the field.
struct Stroke {
    // Key uses key and modifiers, Text and Bytes use text, and AwaitMessage uses none of them.
    enum class Kind { Key, Text, Bytes, AwaitMessage } kind;
    VTermKey key = VTERM_KEY_NONE;
    VTermModifier modifiers = VTERM_MOD_NONE;
    std::string text;
};

Stroke Key(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE)
{
    return Stroke{Stroke::Kind::Key, key, modifiers, {}};
}
Stroke Text(std::string text)
{
    return Stroke{Stroke::Kind::Text, VTERM_KEY_NONE, VTERM_MOD_NONE, std::move(text)};
}
// Goes to the program as it stands, without passing through the terminal's key encoding. This is
// how the table sends control codes such as \x13 and how a test can send malformed input.
Stroke Bytes(std::string bytes)
{
    return Stroke{Stroke::Kind::Bytes, VTERM_KEY_NONE, VTERM_MOD_NONE, std::move(bytes)};
}
// Keys typed while a wrong key is answered are dropped as typed ahead, so
// the operator waits for the message first.
Stroke AwaitMessage()
{
    return Stroke{Stroke::Kind::AwaitMessage, VTERM_KEY_NONE, VTERM_MOD_NONE, {}};
}

struct KeyCase {
    const char* name;
    std::vector<Stroke> strokes;
    // Padded with blanks to five characters, because it is compared with all five cells: "12"
    // typed gives "12   ".
    std::string field;      // the five text positions
    // Counted from 71, the first text position: after two digits the cursor stands at 73. With the
    // field full it stands at 76, on the closing bracket.
    int cursorColumn;
    // An empty string is checked as well: the row must then be blank, so a leftover message fails
    // the case.
    std::string statusRow;  // row 25: "Insert", a message, or nothing
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

// Makes the message end at column 79. "Invalid Character" has 17 characters, so 62 blanks come
// first and it starts at column 63. The message must not be longer than 79, as the subtraction is
// unsigned and would wrap to a huge count.
std::string RightAligned(const std::string& message)
{
    return std::string(79 - message.size(), ' ') + message;
}

// Thirty blanks put the word at columns 31 to 36, well away from the right-aligned messages.
const std::string InsertIndicator = std::string(30, ' ') + "Insert";

class FieldKeysTest : public ProgramTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FieldKeysTest, ReachTheFieldEditor)
{
    const KeyCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    auto session = Start();
    // The strokes may start only when the empty field is drawn, otherwise they would not be known
    // to reach the editor.
    ASSERT_TRUE(session->WaitForText(11, std::string(PortPrompt) + "[     ]")) << session->ScreenText();
    for (const Stroke& stroke : c.strokes) {
        switch (stroke.kind) {
        case Stroke::Kind::Key:
            session->PressKey(stroke.key, stroke.modifiers);
            break;
        case Stroke::Kind::Text:
            session->TypeText(stroke.text);
            break;
        case Stroke::Kind::Bytes:
            session->SendBytes(stroke.text);
            break;
        case Stroke::Kind::AwaitMessage:
            // Waits for any text in the row, not a certain message; the final comparison checks
            // what is left there. It must follow a stroke that brings a message up, or the wait
            // fails the test.
            ASSERT_TRUE(session->WaitFor([&] { return !session->RowText(StatusRow).empty(); }));
            break;
        }
    }
    // Reads the cells afresh at each call, so the polling below sees the screen as it changes.
    const auto field = [&] {
        std::string text;
        for (int column = FirstTextColumn; column < FirstTextColumn + 5; ++column)
            text += static_cast<char>(session->Cell(column, 11).character);
        return text;
    };
    // The three conditions must hold in the same poll. In the Tab case the field and the cursor
    // are right before the key has even arrived, and only the status row shows that it was
    // handled.
    const bool settled = session->WaitFor([&] {
        return field() == c.field && session->Cursor() == term_harness::Position{c.cursorColumn, 11} &&
               session->RowText(StatusRow) == c.statusRow;
    });
    // Not an ASSERT: after a mismatch the run is still ended with Esc and its exit checked.
    EXPECT_TRUE(settled) << "field [" << field() << "] cursor " << session->Cursor().column << "\n"
                         << session->ScreenText();
    // Column 79 holds the last letter of a right-aligned message, so its colour stands for the
    // message. The insert indicator is no message and is left out.
    if (!c.statusRow.empty() && c.statusRow != InsertIndicator) {
        EXPECT_EQ(session->Cell(79, StatusRow).foreground, TerminalColor(4));  // messages are red
    }

    // Esc must end the run with status 0 from the state the strokes left, be it typed digits,
    // insert mode or a message still showing.
    session->PressKey(VTERM_KEY_ESCAPE);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0) << "ended by signal " << status->signal;
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session->Modes())) << "the terminal's modes";
}

std::string KeyCaseName(const ::testing::TestParamInfo<KeyCase>& param)
{
    return param.param.name;
}

const std::string InvalidCharacter = RightAligned("Invalid Character");

// InsertPushesRight: "12", Home to column 71, Ins, then "3" gives "312" with the cursor at 72. In
// EnterAfterANonNumberEditsAgain the point is accepted as a character and the value is turned down
// only at Enter, which puts the cursor back at 71 without a message. The control-code cases that
// expect a refusal type "1" first, so that a key which erased or moved something would show.
// Ctrl+A, Ctrl+U and Ctrl+B are not refused: they act as Ins, right arrow and Del.
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldKeysTest,
    ::testing::Values(
        KeyCase{"Digits", {Text("12")}, "12   ", 73, ""},
        KeyCase{"LeftArrow", {Text("12"), Key(VTERM_KEY_LEFT)}, "12   ", 72, ""},
        KeyCase{"RightArrow", {Text("12"), Key(VTERM_KEY_LEFT), Key(VTERM_KEY_LEFT), Key(VTERM_KEY_RIGHT)},
                "12   ", 72, ""},
        KeyCase{"Home", {Text("123"), Key(VTERM_KEY_HOME)}, "123  ", 71, ""},
        KeyCase{"End", {Text("12"), Key(VTERM_KEY_HOME), Key(VTERM_KEY_END)}, "12   ", 73, ""},
        KeyCase{"InsertPushesRight",
                {Text("12"), Key(VTERM_KEY_HOME), Key(VTERM_KEY_INS), Text("3")}, "312  ", 72, InsertIndicator},
        KeyCase{"InsertOffAgain", {Key(VTERM_KEY_INS), Key(VTERM_KEY_INS), Text("4")}, "4    ", 72, ""},
        KeyCase{"DeleteUnderTheCursor", {Text("123"), Key(VTERM_KEY_HOME), Key(VTERM_KEY_DEL)}, "23   ", 71, ""},
        KeyCase{"BackspaceAsDel", {Text("123"), Key(VTERM_KEY_BACKSPACE)}, "12   ", 73, ""},
        KeyCase{"BackspaceAsCtrlH", {Text("123"), Bytes("\x08")}, "12   ", 73, ""},
        KeyCase{"EnterAfterANonNumberEditsAgain", {Text("1.5"), Key(VTERM_KEY_ENTER)}, "1.5  ", 71, ""},
        KeyCase{"StayRightOfTheBracket", {Key(VTERM_KEY_LEFT)}, "     ", 71,
                RightAligned("Please stay right of '['")},
        KeyCase{"StayLeftOfTheBracket", {Text("12345"), Key(VTERM_KEY_RIGHT)}, "12345", 76,
                RightAligned("Please stay left of ']'")},
        KeyCase{"MaxCharacters", {Text("123456")}, "12345", 76, RightAligned("Max characters entered")},
        KeyCase{"NotANumber", {Text("7x")}, "7    ", 72, RightAligned("Key not a number")},
        KeyCase{"TheNextKeyRemovesAMessage", {Key(VTERM_KEY_TAB), AwaitMessage(), Text("1")}, "1    ", 72, ""},
        KeyCase{"Tab", {Key(VTERM_KEY_TAB)}, "     ", 71, InvalidCharacter},
        KeyCase{"ShiftTab", {Key(VTERM_KEY_TAB, VTERM_MOD_SHIFT)}, "     ", 71, InvalidCharacter},
        KeyCase{"UpArrow", {Key(VTERM_KEY_UP)}, "     ", 71, InvalidCharacter},
        KeyCase{"DownArrow", {Key(VTERM_KEY_DOWN)}, "     ", 71, InvalidCharacter},
        KeyCase{"PageUp", {Key(VTERM_KEY_PAGEUP)}, "     ", 71, InvalidCharacter},
        KeyCase{"PageDown", {Key(VTERM_KEY_PAGEDOWN)}, "     ", 71, InvalidCharacter},
        KeyCase{"CtrlPageUp", {Key(VTERM_KEY_PAGEUP, VTERM_MOD_CTRL)}, "     ", 71, InvalidCharacter},
        KeyCase{"CtrlPageDown", {Key(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL)}, "     ", 71, InvalidCharacter},
        KeyCase{"F1", {Key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)))}, "     ", 71, InvalidCharacter},
        // The keys a terminal takes for itself in its usual modes are keys
        // with their codes on the PC, told apart by code alone.
        KeyCase{"CtrlBackslash", {Text("1"), Bytes("\x1c")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlS", {Text("1"), Bytes("\x13")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlQ", {Text("1"), Bytes("\x11")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlZ", {Text("1"), Bytes("\x1a")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlV", {Text("1"), Bytes("\x16")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlOAsTheUpArrow", {Text("1"), Bytes("\x0f")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlD", {Text("1"), Bytes("\x04")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlW", {Text("1"), Bytes("\x17")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlR", {Text("1"), Bytes("\x12")}, "1    ", 72, InvalidCharacter},
        KeyCase{"CtrlAAsIns", {Text("12"), Key(VTERM_KEY_HOME), Bytes("\x01"), Text("3")}, "312  ", 72,
                InsertIndicator},
        KeyCase{"CtrlUAsTheRightArrow", {Text("12"), Key(VTERM_KEY_HOME), Bytes("\x15")}, "12   ", 72, ""},
        KeyCase{"CtrlBAsDel", {Text("12"), Key(VTERM_KEY_HOME), Bytes("\x02")}, "2    ", 71, ""}),
    KeyCaseName);

// Bytes that make no character in the locale: each is one key the field
// editor refuses, and what comes after them in the same write arrives as
// typed (the model line, which keeps keys typed ahead, shows it), Ctrl+C
// included.
struct NoCharacterCase {
    const char* name;
    // False: the program runs in the C locale, where bytes above 0x7F stand for no character.
    bool utf8;
    std::string bytes;
};

void PrintTo(const NoCharacterCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoCharacterTest : public ProgramTest, public ::testing::WithParamInterface<NoCharacterCase> {};

TEST_P(NoCharacterTest, IsOneRefusedKeyAndTheKeysAfterItArriveAsTyped)
{
    const NoCharacterCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    term_harness::LaunchOptions options;
    options.program = RTTYOFF_BINARY;
    options.environment = Environment("/dev/rttyoff-test-no-com1");
    if (!c.utf8) {
        for (std::string& variable : options.environment) {
            // Keeps the name with its '=' and replaces the value, so "LC_ALL=" plus anything
            // becomes "LC_ALL=C". Both variables are handled because LC_ALL overrides LANG.
            if (variable.starts_with("LANG=") || variable.starts_with("LC_ALL="))
                variable = variable.substr(0, variable.find('=') + 1) + "C";
        }
    }
    options.workingDirectory = directory.Path().string();
    term_harness::TerminalSession session(options);
    ASSERT_TRUE(session.WaitForText(11, std::string(PortPrompt) + EmptyField)) << session.ScreenText();

    // At the port field: refused, and the field as it was.
    session.SendBytes(c.bytes);
    // Nothing follows the bytes here, so a lone lead byte such as \xc3 must be refused without
    // waiting for a continuation that never comes.
    ASSERT_TRUE(session.WaitFor([&] { return session.RowText(StatusRow) == InvalidCharacter; }))
        << session.ScreenText();
    // The refused bytes must leave no trace in the field.
    EXPECT_EQ(session.RowText(11), std::string(PortPrompt) + EmptyField);
    // A valid answer straight after the refusal shows that the field still works, and it leads on
    // to the model line.
    Answer(session, "0");

    // At the model line, in one write with the keys behind them.
    ASSERT_TRUE(session.WaitForText(12, ModelQuestion)) << session.ScreenText();
    // One write, so the digits are right behind the bytes when the program reads. After \xc3 the
    // '5' is no continuation byte and must survive as a key of its own.
    session.SendBytes(c.bytes + "535\r");
    // The next prompt appears only if the Enter at the end of the write got through as well.
    ASSERT_TRUE(session.WaitForText(18, HourPrompt)) << "the model typed behind the bytes was lost\n"
                                                      << session.ScreenText();
    // Exactly "535" after the question: no digit swallowed and nothing shown for the bytes before
    // it.
    EXPECT_EQ(session.RowText(12), std::string(ModelQuestion) + "535");

    // At the hour prompt, Ctrl+C right behind them.
    session.SendBytes(c.bytes + "\x03");
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "Ctrl+C behind the bytes did not end the run\n" << session.ScreenText();
    // Ctrl+C must still be recognized as a break when it comes directly after a broken sequence,
    // and not be taken as part of it.
    EXPECT_EQ(status->code, BreakExitCode);
    // An interview broken off at the hour prompt must not leave a settings file behind, although
    // port and model were already answered.
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "CONFIG.DAT"));
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session.Modes())) << "the terminal's modes";
}

// \xc3 announces two bytes and \xe2 three, so "\xc3" and "\xe2\x82" each lack their last one. The
// last two cases switch the locale: \xc3\xa9 would be a proper character in UTF-8 and is refused
// only because the program runs in the C locale.
INSTANTIATE_TEST_SUITE_P(
    Bytes, NoCharacterTest,
    ::testing::Values(NoCharacterCase{"NeverInUtf8", true, "\xff"},
                      NoCharacterCase{"ALoneLeadByte", true, "\xc3"},
                      NoCharacterCase{"ASequenceCutShort", true, "\xe2\x82"},
                      NoCharacterCase{"AContinuationByteAlone", true, "\x9b"},
                      // A UTF-8 terminal's é reaching a program in the C locale.
                      NoCharacterCase{"Utf8InASevenBitLocale", false, "\xc3\xa9"},
                      NoCharacterCase{"Latin1InASevenBitLocale", false, "\xe9"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ProgramTest, EnterAcceptsTheFieldAndEscAtTheStartLeaves)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(11, std::string(PortPrompt) + "[     ]"));
    Answer(*session, "3");
    ASSERT_TRUE(session->WaitForText(12, "Enter receiver type (525 or 535):")) << session->ScreenText();
    // Accepted: the field is drawn without brackets in light gray on black.
    ExpectRow(*session, 11, std::string(PortPrompt) + " 3");
    // Column 71 is where the "3" stands; the blank before it in the row replaces the opening
    // bracket at column 70.
    EXPECT_EQ(session->Cell(71, 11).foreground, TerminalColor(7));
    // The run is now past the port field, so it is ended with Ctrl+C and must report 255, not the
    // 0 that Esc gives at that field.
    session->TypeCharacter(U'c', VTERM_MOD_CTRL);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 255);
}

}  // namespace
}  // namespace e2e

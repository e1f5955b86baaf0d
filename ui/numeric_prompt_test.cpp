/*
 * Checks InputNumber from the outside: keys are queued on a Rig, the prompt runs inside Rig::Run,
 * and the outputs or the resulting screen are compared. The key lists steer what can be seen. A
 * list that ends in an accepted ENTER or in ESC lets InputNumber return, so its three outputs can
 * be checked; a list that stops earlier leaves the field open, so the screen can be examined in
 * the middle of an edit. UseColor is global, so the fixtures set it before each test and put it
 * back to 0 afterwards.
 */
#include "ui/numeric_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/console.h"
#include "testing/rig.h"
#include "ui/screen.h"
#include "testing/test_keys.h"

namespace {

using platform::testing::Rig;
using ui_test::SchemeLooks;
namespace keys = ui_test;

// The result of Run when the typed keys are used up while the field still waits for one.
constexpr int InputEnded = 255;
// The result of Run when InputNumber came back by itself.
constexpr int Returned = -1;

// The GMT question of the first-run interview: prompt in columns 1-30 of
// row 18, '[' over its last character in column 30, text 31-35, ']' 36.
const CountedString ShortLabel = "the";
// Without the closing space of the real prompt, which is 30 characters long (6 + 3 + 21); the '['
// covers that space, so 29 remain visible.
const std::string ShortPrompt = "Enter the number <ESC> quits:";
// InputNumber takes zero-based rows and the rig's screen counts from 1, hence 17 here and 18
// below.
constexpr std::int16_t ShortRow = 17;
constexpr int ShortScreenRow = 18;
constexpr int ShortFieldColumn = 30;

// The COM-port question: a prompt of 70 characters, ']' at column 76.
const CountedString ComPortLabel = "your com port (eg 1 for COM1:, 0 for demo):";

struct Answer {
    int exitCode;
    std::int16_t value;
    bool accepted;
    bool empty;
};

// The outputs start with values no answer gives, so a test sees each one set.
Answer Ask(Rig& rig, std::int16_t column, std::int16_t row, const CountedString& label,
           const std::vector<std::string>& typed)
{
    // All keys are queued before the run starts, so keys for a second edit, after a refused ENTER,
    // must already be in the list.
    for (const std::string& key : typed)
        rig.Type(key);
    Answer answer{0, 12321, false, false};
    answer.exitCode = rig.Run([&] { InputNumber(column, row, answer.value, answer.accepted, answer.empty, label); });
    return answer;
}

// One key sequence and the outputs expected from it. The name becomes part of the test's name, so
// it must be unique and hold only letters, digits or underscores.
struct AnswerCase {
    const char* name;
    std::vector<std::string> keys;
    std::int16_t value;
    bool accepted;
    bool empty;
};

// Keys after a refused ENTER act on the old entry, with the cursor on its first position. In
// WrapToPortOneRefused 65537 would wrap to 1 in 16 bits; it is refused, DEL removes the leading 6,
// and 5537 is accepted. After ESC the value is 0, yet empty stays false if characters were left in
// the field.
const AnswerCase AnswerCases[] = {
    {"EnterOnAnUntouchedField", {keys::Enter}, 0, true, true},
    {"OnlySpaces", {" ", " ", keys::Enter}, 0, true, true},
    {"EscAtOnce", {keys::Esc}, 0, false, true},
    {"Positive", {"4", "2", keys::Enter}, 42, true, false},
    {"Negative", {"-", "1", "2", keys::Enter}, -12, true, false},
    {"LoneMinus", {"-", keys::Enter}, 0, true, false},
    {"LeadingZeros", {"0", "0", "7", keys::Enter}, 7, true, false},
    {"Largest", {"3", "2", "7", "6", "7", keys::Enter}, 32767, true, false},
    {"MostNegative", {"-", "9", "9", "9", "9", keys::Enter}, -9999, true, false},
    // A '-' that Insert pushed along is not in front: no number, like any
    // other foreign character. "1-6" once read as -1 + 10 ... and 16 stood
    // for the hour at 16:xx.
    {"MinusPushedAlongAbandoned", {"-", keys::Home, keys::Ins, "1", keys::End, "6", keys::Enter, keys::Esc}, 0, false,
     false},
    {"MinusPushedAlongMended",
     {"-", keys::Home, keys::Ins, "1", keys::End, "6", keys::Enter, keys::Right, keys::Del, keys::Enter}, 16, true,
     false},
    {"TwoMinusesAbandoned", {"-", keys::Home, keys::Ins, "-", keys::Ins, keys::End, "7", keys::Enter, keys::Esc}, 0,
     false, false},
    // Entries sent back to the field, then mended or abandoned.
    {"FractionMended", {"1", ".", "5", keys::Enter, keys::Right, keys::Del, keys::Enter}, 15, true, false},
    {"FractionAbandoned", {"1", ".", "5", keys::Enter, keys::Esc}, 0, false, false},
    {"LeadingSpaceAbandoned", {" ", "1", keys::Enter, keys::Esc}, 0, false, false},
    {"InnerSpaceAbandoned", {"1", " ", "2", keys::Enter, keys::Esc}, 0, false, false},
    {"NegativeZeroFractionAbandoned", {"-", "0", ".", "0", "0", keys::Enter, keys::Esc}, 0, false, false},
    {"ForeignEntryEmptied", {"1", ".", keys::Enter, keys::Del, keys::Del, keys::Enter}, 0, true, true},
    // Beyond 16 bits: refused like a foreign character, never wrapped.
    {"JustTooLargeAbandoned", {"3", "2", "7", "6", "8", keys::Enter, keys::Esc}, 0, false, false},
    {"LargestFiveDigitsAbandoned", {"9", "9", "9", "9", "9", keys::Enter, keys::Esc}, 0, false, false},
    {"WrapToPortOneRefused", {"6", "5", "5", "3", "7", keys::Enter, keys::Del, keys::Enter}, 5537, true, false},
    {"WrapToZeroRefused", {"6", "5", "5", "3", "6", keys::Enter, keys::End, "x", keys::Esc}, 0, false, false},
};

class InputNumberAnswerTest : public ::testing::TestWithParam<AnswerCase> {
protected:
    void SetUp() override { UseColor = 1; }
    void TearDown() override { UseColor = 0; }
    Rig rig;
};

TEST_P(InputNumberAnswerTest, ReturnsValueAcceptedAndEmpty)
{
    const AnswerCase& c = GetParam();
    const Answer answer = Ask(rig, 0, ShortRow, ShortLabel, c.keys);
    EXPECT_EQ(Returned, answer.exitCode);
    EXPECT_EQ(c.value, answer.value);
    EXPECT_EQ(c.accepted, answer.accepted);
    EXPECT_EQ(c.empty, answer.empty);
    // The prompt is written once and stays; the field ends inactive.
    EXPECT_EQ(ShortPrompt, rig.Row(ShortScreenRow).substr(0, ShortPrompt.size()));
    EXPECT_EQ(' ', rig.Text(ShortFieldColumn, ShortScreenRow, 1)[0]);
    // The field takes seven columns, '[' in 30 to ']' in 36, and the cursor ends just behind it in
    // 37.
    EXPECT_EQ(ShortFieldColumn + 7, rig.Screen().CursorColumn());
}

INSTANTIATE_TEST_SUITE_P(Answers, InputNumberAnswerTest, ::testing::ValuesIn(AnswerCases),
                         [](const auto& generated) { return std::string(generated.param.name); });

class InputNumberScreenTest : public ::testing::TestWithParam<SchemeLooks> {
protected:
    void SetUp() override { UseColor = static_cast<std::uint8_t>(GetParam().useColor); }
    void TearDown() override { UseColor = 0; }
    const SchemeLooks& Looks() const { return GetParam(); }
    Rig rig;
};

TEST_P(InputNumberScreenTest, PromptInLightGreenWithTheFieldOverItsLastSpace)
{
    rig.Screen().SetAttribute(0x17);  // the caller's blue background is kept
    // No keys at all: the run ends at the first wait, with the field drawn and active.
    EXPECT_EQ(InputEnded, Ask(rig, 0, ShortRow, ShortLabel, {}).exitCode);

    EXPECT_EQ(ShortPrompt + "[     ]", rig.Row(ShortScreenRow));
    // SetColor changes the foreground alone, so the low four bits come from the scheme and the
    // blue background, 0x10, remains from 0x17.
    const auto promptAttribute = static_cast<std::uint8_t>((Looks().lightGreen & 0x0F) | 0x10);
    for (int column = 1; column < ShortFieldColumn; ++column)
        EXPECT_EQ(promptAttribute, rig.Attribute(column, ShortScreenRow)) << column;
    for (int column = ShortFieldColumn; column <= ShortFieldColumn + 6; ++column)
        EXPECT_EQ(Looks().field, rig.Attribute(column, ShortScreenRow)) << column;
    EXPECT_EQ(ShortFieldColumn + 1, rig.Screen().CursorColumn());
    EXPECT_EQ(ShortScreenRow, rig.Screen().CursorRow());
}

TEST_P(InputNumberScreenTest, LineIsClearedFromThePromptsFirstColumn)
{
    MoveCursor(1, ShortScreenRow);
    WriteString(CountedString(std::string(80, 'x')));
    // Zero-based column 4 is screen column 5: the four x in front survive, and those behind the
    // field must be gone.
    EXPECT_EQ(InputEnded, Ask(rig, 4, ShortRow, ShortLabel, {}).exitCode);
    EXPECT_EQ("xxxx" + ShortPrompt + "[     ]", rig.Row(ShortScreenRow));
}

TEST_P(InputNumberScreenTest, ComPortQuestionPutsItsFieldAtColumn70)
{
    // The prompt has 6 + 43 + 21 = 70 characters, which puts '[' in column 70 and the text in
    // 71-75. The x is refused by the field itself, so the cursor stays in 71.
    EXPECT_EQ(InputEnded, Ask(rig, 0, 10, ComPortLabel, {"x"}).exitCode);
    EXPECT_EQ("Enter your com port (eg 1 for COM1:, 0 for demo): number <ESC> quits:[     ]", rig.Row(11));
    EXPECT_EQ("[     ]", rig.Text(70, 11, 7));
    // A wrong key's message does not fit right of the ']' in column 76.
    EXPECT_EQ(std::string(63, ' ') + "Key not a number", rig.Row(ScreenHeight));
    EXPECT_EQ(Looks().message, rig.Attribute(64, ScreenHeight));
    EXPECT_EQ(71, rig.Screen().CursorColumn());
    EXPECT_EQ(11, rig.Screen().CursorRow());
}

// Keys up to a refused ENTER, and the five field positions as they appear when the field is opened
// again, padded with spaces.
struct RefusedCase {
    const char* name;
    std::vector<std::string> keys;
    std::string shownAgain;
};

// InputNumber hands the entry back to EditField unchanged, so the '-' missing from "0.00 " is
// dropped by the field, not by the number check.
const RefusedCase RefusedCases[] = {
    {"Fraction", {"1", ".", "5", keys::Enter}, "1.5  "},
    {"InnerSpace", {"1", " ", "2", keys::Enter}, "1 2  "},
    {"NegativeZeroComesBackAsZero", {"-", "0", ".", "0", "0", keys::Enter}, "0.00 "},
    {"BeyondSixteenBits", {"6", "5", "5", "3", "7", keys::Enter}, "65537"},
};

class InputNumberRefusalTest : public ::testing::TestWithParam<RefusedCase> {
protected:
    void SetUp() override { UseColor = 1; }
    void TearDown() override { UseColor = 0; }
    Rig rig;
};

// No bell and no message: the same field comes back, cursor on its first position.
TEST_P(InputNumberRefusalTest, RefusedEntryIsEditedAgainSilently)
{
    // InputEnded is the proof of the refusal: had the entry been accepted, InputNumber would have
    // returned and the result would be -1.
    EXPECT_EQ(InputEnded, Ask(rig, 0, ShortRow, ShortLabel, GetParam().keys).exitCode);
    EXPECT_EQ(ShortPrompt + "[" + GetParam().shownAgain + "]", rig.Row(ShortScreenRow));
    EXPECT_EQ(0, rig.Display().Bells());
    EXPECT_EQ("", rig.Row(ScreenHeight));
    EXPECT_EQ(ShortFieldColumn + 1, rig.Screen().CursorColumn());
    EXPECT_EQ(ShortScreenRow, rig.Screen().CursorRow());
    EXPECT_EQ(ui_test::ColorLooks.field, rig.Screen().Attribute());
}

INSTANTIATE_TEST_SUITE_P(Entries, InputNumberRefusalTest, ::testing::ValuesIn(RefusedCases),
                         [](const auto& generated) { return std::string(generated.param.name); });

// Runs the screen tests once per scheme; SetUp takes UseColor from the same record that holds the
// expected attributes, so the two cannot disagree.
INSTANTIATE_TEST_SUITE_P(Schemes, InputNumberScreenTest,
                         ::testing::Values(ui_test::ColorLooks, ui_test::MonochromeLooks),
                         [](const auto& generated) { return std::string(generated.param.name); });

}  // namespace

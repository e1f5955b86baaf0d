/*
 * Drives EditField and DrawField on the rig's screen and keyboard. RunEdit queues the keys, runs
 * one edit and hands back the exit code, text and accepted flag. Edits that finish with Enter or
 * ESC are checked for their result and for the inactive field they leave; edits that run out of
 * keys stop while the editor waits, which lets a test look at the brackets, cursor, colours and
 * messages of an edit in progress. The fixtures set the global UseColor before the edit and reset
 * it afterwards, and most behaviour is listed in case tables.
 */
#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/console.h"
#include "testing/rig.h"
#include "ui/screen.h"
#include "testing/test_keys.h"

namespace {

using platform::testing::Rig;
using ui_test::Attribute;
using ui_test::SchemeLooks;
namespace keys = ui_test;

// Runs out of keys: the rig ends the run while the editor waits for the next.
constexpr int InputEnded = 255;
// What Run gives when the called function came back by itself, here after Enter or ESC.
constexpr int Returned = -1;

// The field most tests use: '[' at column 10 of screen row 5, text in 11-15,
// ']' at 16, messages from column 21.
constexpr std::int16_t Column = 10;
// EditField counts rows from zero, while the rig and MoveCursor count from one. Both forms are
// kept so that a test passes Row to the editor and ScreenRow to the rig.
constexpr std::int16_t Row = 4;
constexpr int ScreenRow = Row + 1;
// Column 10 plus width 5 plus the editor's message offset of 6. It holds for a field of width 5
// only.
constexpr int MessageColumn = 21;

// Light gray on black, the attribute of cells on a new rig that nothing has written or cleared.
constexpr unsigned char Untouched = 0x07;

// text and accepted tell something only after Returned. EditField writes both back as its last
// step, so after InputEnded they still hold what RunEdit passed in.
struct Edit {
    int exitCode;
    std::string text;
    bool accepted;
};

// Each key is typed when the editor waits for it. accepted starts as
// `acceptedBefore`, so a test can see that the edit sets it.
Edit RunEdit(Rig& rig, std::int16_t column, std::int16_t row, std::int16_t width, bool numeric,
             const std::string& initial, const std::vector<std::string>& typed, bool acceptedBefore = false)
{
    // One Type call per key matters: a rejected key makes the editor drop the keys already
    // waiting, and keys from separate calls are not yet waiting then. Joined into one call, the
    // keys after a rejected one would be lost.
    for (const std::string& key : typed)
        rig.Type(key);
    CountedString text(initial);
    bool accepted = acceptedBefore;
    const int exitCode = rig.Run([&] { EditField(column, row, width, numeric, text, accepted); });
    return {exitCode, std::string(text.View()), accepted};
}

// Rig's Row leaves out the blanks at the end of a row, so an expected row has to lose them as well
// before the two are compared.
std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Builds the expected screen row for a field whose '[' is at column, with nothing to its left.
// Column 10 and "[ab   ]" give nine blanks and then the field. column must be at least 1, or the
// cast turns a negative count into a huge one.
std::string FieldRowText(std::int16_t column, const std::string& inner)
{
    return TrimRight(std::string(static_cast<std::size_t>(column - 1), ' ') + inner);
}

// For tests that need one run in colour, mostly about keys and text instead of looks.
class ColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override { UseColor = 1; }
    void TearDown() override { UseColor = 0; }
    Rig rig;
};

// Runs a test once for each scheme. Looks holds the attributes expected in that scheme, so the
// checks compare with it and not with fixed colours. The schemes are supplied at the end of the
// file.
class BothSchemesTest : public ::testing::TestWithParam<SchemeLooks> {
protected:
    void SetUp() override { UseColor = static_cast<std::uint8_t>(GetParam().useColor); }
    void TearDown() override { UseColor = 0; }
    const SchemeLooks& Looks() const { return GetParam(); }
    Rig rig;
};

std::string SchemeName(const ::testing::TestParamInfo<SchemeLooks>& generated)
{
    return generated.param.name;
}

// --- What an edit returns, and how it leaves the screen ---------------------

struct OutcomeCase {
    // Also becomes part of the test's name, where GoogleTest accepts letters, digits and
    // underscores.
    const char* name;
    bool numeric;
    std::int16_t width;
    // No longer than width, as EditField demands of its callers.
    std::string initial;
    // The last key has to be Enter or ESC; otherwise the edit ends with InputEnded and the test
    // fails on the exit code.
    std::vector<std::string> keys;
    // After Enter the text is padded to width, in numeric mode cut after its last non-space. After
    // ESC it is the text saved at entry.
    std::string text;
    bool accepted;
};

// Some results depend on the order of steps in the editor. "-0.00" becomes "0.00" before the entry
// text is saved, so even ESC gives "0.00". Numeric trimming follows the restore, so ESC turns "1 "
// into "1". A refused key leaves the cursor where it was: in "1", "-", "2" the minus is dropped
// and the 2 goes to position 2, giving "12". An inserted minus at the start turns "12   " into
// "-12  ", which is trimmed to "-12".
const OutcomeCase OutcomeCases[] = {
    {"EnterOnEmptyTextFillsToWidth", false, 5, "", {keys::Enter}, "     ", true},
    {"TypingOverwrites", false, 5, "hello", {keys::Right, "X", keys::Enter}, "hXllo", true},
    {"TypingFillsTheField", false, 3, "", {"a", "b", "c", keys::Enter}, "abc", true},
    {"NoCharacterBeyondTheWidth", false, 3, "", {"a", "b", "c", "d", keys::Enter}, "abc", true},
    {"InsertPushesTheLastCharacterOut", false, 5, "abcde", {keys::Ins, "X", keys::Enter}, "Xabcd", true},
    {"InsertInTheMiddle", false, 5, "abc", {keys::Right, keys::Ins, "X", "Y", keys::Enter}, "aXYbc", true},
    {"InsertThenOverwriteAgain", false, 5, "abc", {keys::Ins, "X", keys::Ins, "Y", keys::Enter}, "XYbc ", true},
    {"DelClosesTheGap", false, 5, "abcde", {keys::Right, keys::Del, keys::Enter}, "acde ", true},
    {"DelOnTheLastPosition", false, 5, "abcde", {keys::End, keys::Left, keys::Del, keys::Enter}, "abcd ", true},
    {"DelOnTheClosingBracketDoesNothing", false, 5, "abcde", {keys::End, keys::Del, keys::Enter}, "abcde", true},
    {"BackspaceDeletesLeftOfTheCursor", false, 5, "abcde", {keys::Right, keys::Right, keys::Backspace, keys::Enter},
     "acde ", true},
    {"BackspaceOnTheFirstPositionDeletesUnderTheCursor", false, 5, "abcde", {keys::Backspace, keys::Enter}, "bcde ",
     true},
    {"BackspaceOnTheSecondPositionDeletesTheFirst", false, 5, "abcde", {keys::Right, keys::Backspace, keys::Enter},
     "bcde ", true},
    {"BackspaceOnTheClosingBracket", false, 5, "abcde", {keys::End, keys::Backspace, keys::Enter}, "abcd ", true},
    {"HomeGoesToTheFirstPosition", false, 5, "abc", {keys::End, keys::Home, "X", keys::Enter}, "Xbc  ", true},
    {"EndOnAllSpacesGoesToTheFirstPosition", false, 5, "", {keys::End, "X", keys::Enter}, "X    ", true},
    {"EndGoesAfterTheLastNonSpace", false, 5, "a b", {keys::End, "X", keys::Enter}, "a bX ", true},
    {"EscRestoresTheEntryTextUnpadded", false, 5, "ab", {"x", "y", keys::Del, keys::Esc}, "ab", false},
    {"EscOnAnEmptyText", false, 5, "", {"x", keys::Esc}, "", false},
    {"ControlCharacterActsAsItsKey", false, 5, "abc", {"\x01", "X", keys::Enter}, "Xabc ", true},  // Ctrl+A is Ins
    {"RejectedKeysChangeNothing", false, 5, "abc", {keys::Up, keys::Tab, keys::F1, keys::Left, keys::Enter}, "abc  ",
     true},
    {"TextModeKeepsNegativeZero", false, 5, "-0.00", {keys::Esc}, "-0.00", false},
    {"NumericEnterOnAllSpacesGivesEmpty", true, 5, "", {" ", " ", keys::Enter}, "", true},
    {"NumericKeepsInnerSpaces", true, 5, "", {"1", " ", "2", keys::Enter}, "1 2", true},
    {"NumericMinusOnTheFirstPosition", true, 5, "", {"-", "1", "2", keys::Enter}, "-12", true},
    {"NumericMinusElsewhereRefused", true, 5, "", {"1", "-", "2", keys::Enter}, "12", true},
    {"NumericMinusInsertedPushesRight", true, 5, "12", {keys::Ins, "-", keys::Enter}, "-12", true},
    {"NumericMinusInsertedElsewhereRefused", true, 5, "12", {keys::Right, keys::Ins, "-", keys::Enter}, "12", true},
    {"NumericLettersRefused", true, 5, "", {"a", "1", "x", ".", "5", "+", keys::Enter}, "1.5", true},
    {"NumericNegativeZeroStartsAsZero", true, 5, "-0.00", {keys::Enter}, "0.00", true},
    {"NumericNegativeZeroEscGivesZero", true, 5, "-0.00", {keys::Esc}, "0.00", false},
    {"NumericShorterNegativeZeroUnchanged", true, 5, "-0.0", {keys::Esc}, "-0.0", false},
    {"NumericLongerNegativeZeroUnchanged", true, 6, "-0.000", {keys::Esc}, "-0.000", false},
    {"NumericEscRemovesTrailingSpaces", true, 5, "1 ", {"9", keys::Esc}, "1", false},
};

class EditOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {
protected:
    void SetUp() override { UseColor = 1; }
    void TearDown() override { UseColor = 0; }
    Rig rig;
};

TEST_P(EditOutcomeTest, ReturnsTheTextAndDrawsTheFieldInactive)
{
    const OutcomeCase& c = GetParam();
    // accepted goes in as the opposite of what is expected, so an edit that forgot to set it would
    // fail.
    const Edit edit = RunEdit(rig, Column, Row, c.width, c.numeric, c.initial, c.keys, !c.accepted);

    EXPECT_EQ(Returned, edit.exitCode);
    EXPECT_EQ(c.text, edit.text);
    EXPECT_EQ(c.accepted, edit.accepted);

    // The blank in front of the text stands where the '[' was.
    EXPECT_EQ(FieldRowText(Column, " " + c.text), rig.Row(ScreenRow));
    // The check runs to the edge of the screen because DrawField clears the rest of the row in the
    // colours current at its call. EditField has to switch to light gray on black before that
    // call, or blue would stay behind the field.
    for (int column = Column; column <= ScreenWidth; ++column)
        EXPECT_EQ(Attribute(7, 0), rig.Attribute(column, ScreenRow)) << column;
    EXPECT_EQ("", rig.Row(ScreenHeight));
    // The blank closing bracket is written at column + width + 1, which leaves the cursor one
    // further: 17 for width 5.
    EXPECT_EQ(Column + c.width + 2, rig.Screen().CursorColumn());
    EXPECT_EQ(ScreenRow, rig.Screen().CursorRow());
    EXPECT_EQ(Attribute(7, 0), rig.Screen().Attribute());
}

INSTANTIATE_TEST_SUITE_P(Edits, EditOutcomeTest, ::testing::ValuesIn(OutcomeCases),
                         [](const auto& generated) { return std::string(generated.param.name); });

// --- The field while it is edited -------------------------------------------

struct CursorCase {
    const char* name;
    std::string initial;
    // Without Enter or ESC, so that the edit is still open when the keys run out.
    std::vector<std::string> keys;
    // Counts the text positions left of the cursor: 0 is the first position, 5 is the ']' of this
    // five-wide field.
    int cursorIndex;
    // What stands between the brackets, all five characters with the padding.
    std::string shown;
};

// None of these keys may be a wrong one, since the test expects a silent bell. Filling the field
// is allowed: five digits put the cursor on the ']' and only a sixth would be refused. For
// DelRedrawsTheRest, Right moves to index 1, Del pulls "cde" one left over the "b" and blanks the
// last position, giving "acde " with the cursor still at 1.
const CursorCase CursorCases[] = {
    {"StartsOnTheFirstPosition", "ab", {}, 0, "ab   "},
    {"TypingMovesRight", "", {"a", "b"}, 2, "ab   "},
    {"TypingTheWidthReachesTheClosingBracket", "", {"1", "2", "3", "4", "5"}, 5, "12345"},
    {"RightAndLeft", "abc", {keys::Right, keys::Right, keys::Left}, 1, "abc  "},
    {"RightUpToTheClosingBracket", "", {keys::Right, keys::Right, keys::Right, keys::Right, keys::Right}, 5,
     "     "},
    {"EndAfterTheLastNonSpace", "abc", {keys::End}, 3, "abc  "},
    {"EndOnAFullField", "abcde", {keys::End}, 5, "abcde"},
    {"Home", "abc", {keys::End, keys::Home}, 0, "abc  "},
    {"DelRedrawsTheRest", "abcde", {keys::Right, keys::Del}, 1, "acde "},
    {"DelOnTheClosingBracketShowsTheTextUnchanged", "abcde", {keys::End, keys::Del}, 5, "abcde"},
    {"BackspaceRedrawsTheRest", "abcde", {keys::Right, keys::Right, keys::Backspace}, 1, "acde "},
    {"BackspaceOnTheSecondPositionGoesToTheFirst", "abcde", {keys::Right, keys::Backspace}, 0, "bcde "},
    {"InsertRedrawsTheRest", "abcde", {keys::Right, keys::Ins, "X"}, 2, "aXbcd"},
};

class FieldWhileEditingTest : public ::testing::TestWithParam<CursorCase> {
protected:
    void SetUp() override { UseColor = 1; }
    void TearDown() override { UseColor = 0; }
    Rig rig;
};

TEST_P(FieldWhileEditingTest, CursorAndTextFollowTheKeys)
{
    const CursorCase& c = GetParam();
    EXPECT_EQ(InputEnded, RunEdit(rig, Column, Row, 5, false, c.initial, c.keys).exitCode);

    EXPECT_EQ(FieldRowText(Column, "[" + c.shown + "]"), rig.Row(ScreenRow));
    // Index 0 is the column after the '[', so index 5 gives column 16, the ']'.
    EXPECT_EQ(Column + 1 + c.cursorIndex, rig.Screen().CursorColumn());
    EXPECT_EQ(ScreenRow, rig.Screen().CursorRow());
    // Overwriting writes a character in the current colours, so each step has to leave yellow on
    // blue behind for the next key.
    EXPECT_EQ(Attribute(14, 1), rig.Screen().Attribute());
    EXPECT_EQ(0, rig.Display().Bells());
}

INSTANTIATE_TEST_SUITE_P(Keys, FieldWhileEditingTest, ::testing::ValuesIn(CursorCases),
                         [](const auto& generated) { return std::string(generated.param.name); });

TEST_P(BothSchemesTest, ActiveFieldIsDrawnInFieldColors)
{
    // The edit pads "ab" to five characters before drawing, so the blank positions get the field
    // colours too. DrawField called directly with a short text does not do that.
    EXPECT_EQ(InputEnded, RunEdit(rig, Column, Row, 5, false, "ab", {}).exitCode);
    for (int column = Column; column <= Column + 6; ++column)
        EXPECT_EQ(Looks().field, rig.Attribute(column, ScreenRow)) << column;
}

// --- DrawField ----------------------------------------------------------------

TEST_P(BothSchemesTest, DrawFieldClearsFromTheBracketInTheCallersColors)
{
    // A cell that holds this after the call was blanked by DrawField's clear and not written
    // again.
    constexpr std::uint8_t CallerAttribute = 0x2A;
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        // Each pass needs its own setup, because DrawField leaves the colours of its look current.
        rig.Screen().SetAttribute(Untouched);
        MoveCursor(1, ScreenRow);
        WriteString(CountedString(std::string(80, 'z')));
        rig.Screen().SetAttribute(CallerAttribute);

        // "ab" is shorter than the width and is not padded here. Columns 13 to 15 are therefore
        // left to the clear, and the closing bracket is placed by its own cursor move.
        DrawField(Column, Row, 5, "ab", active);

        const std::string expected = std::string(9, 'z') + (active ? "[ab   ]" : " ab");
        EXPECT_EQ(expected, rig.Row(ScreenRow));
        const std::uint8_t look = active ? Looks().field : Looks().plain;
        // Both brackets and the two letters. The inactive look writes blanks for its brackets, and
        // these still carry the look's attribute.
        for (const int column : {10, 11, 12, 16})
            EXPECT_EQ(look, rig.Attribute(column, ScreenRow)) << column;
        // Positions the text does not reach and the rest of the row keep the clear.
        for (const int column : {13, 15, 17, 80})
            EXPECT_EQ(CallerAttribute, rig.Attribute(column, ScreenRow)) << column;
        // Column 9 lies left of the bracket, where the clear must not reach.
        EXPECT_EQ(Untouched, rig.Attribute(9, ScreenRow));
        EXPECT_EQ(17, rig.Screen().CursorColumn());
        EXPECT_EQ(ScreenRow, rig.Screen().CursorRow());
        EXPECT_EQ(look, rig.Screen().Attribute());
    }
}

// --- Messages -------------------------------------------------------------------

const std::string StayRight = "Please stay right of '['";
// These texts repeat the editor's own constants, which sit in an unnamed namespace and cannot be
// used from here. A reworded message has to be changed in both files.
const std::string StayLeft = "Please stay left of ']'";
const std::string MaxCharacters = "Max characters entered";
const std::string NotANumber = "Key not a number";
const std::string InvalidCharacter = "Invalid Character";

// The last key is the one refused, and no earlier key may be, because the test expects exactly one
// bell. cursorIndex is where the cursor stands after the refusal, which does not move it.
struct MessageCase {
    const char* name;
    bool numeric;
    std::string initial;
    std::vector<std::string> keys;
    std::string message;
    int cursorIndex;
};

// NumericMaxCharactersComesFirst types a letter on the ']' of a full numeric field, which breaks
// two rules: the width is tested before the number check, so its message wins. Keys without an
// action and with a code below 32, Ctrl+X among them, reach the last branch of HandleKey and get
// "Invalid Character".
const MessageCase MessageCases[] = {
    {"LeftOnTheFirstPosition", false, "abc", {keys::Left}, StayRight, 0},
    {"RightOnTheClosingBracket", false, "abcde", {keys::End, keys::Right}, StayLeft, 5},
    {"CharacterOnTheClosingBracket", false, "abcde", {keys::End, "x"}, MaxCharacters, 5},
    {"NumericMaxCharactersComesFirst", true, "12345", {keys::End, "x"}, MaxCharacters, 5},
    {"NumericLetter", true, "", {"x"}, NotANumber, 0},
    {"NumericMinusOnTheSecondPosition", true, "1", {keys::Right, "-"}, NotANumber, 1},
    {"NumericMinusInsertedOnTheSecondPosition", true, "1", {keys::Right, keys::Ins, "-"}, NotANumber, 1},
    {"Up", false, "", {keys::Up}, InvalidCharacter, 0},
    {"Down", false, "", {keys::Down}, InvalidCharacter, 0},
    {"PgUp", false, "", {keys::PgUp}, InvalidCharacter, 0},
    {"PgDn", false, "", {keys::PgDn}, InvalidCharacter, 0},
    {"Tab", false, "", {keys::Tab}, InvalidCharacter, 0},
    {"ShiftTab", false, "", {keys::ShiftTab}, InvalidCharacter, 0},
    {"CtrlPgUp", false, "", {keys::CtrlPgUp}, InvalidCharacter, 0},
    {"CtrlPgDn", false, "", {keys::CtrlPgDn}, InvalidCharacter, 0},
    {"F1", false, "", {keys::F1}, InvalidCharacter, 0},
    {"CtrlX", false, "", {"\x18"}, InvalidCharacter, 0},
};

// The parameter pairs a scheme with a case, so each message is checked in both schemes.
class FieldMessageTest : public ::testing::TestWithParam<std::tuple<SchemeLooks, MessageCase>> {
protected:
    void SetUp() override { UseColor = static_cast<std::uint8_t>(Looks().useColor); }
    void TearDown() override { UseColor = 0; }
    const SchemeLooks& Looks() const { return std::get<0>(GetParam()); }
    const MessageCase& Case() const { return std::get<1>(GetParam()); }
    Rig rig;
};

TEST_P(FieldMessageTest, WrongKeyBeepsAndShowsItsMessageRightOfTheField)
{
    const MessageCase& c = Case();
    EXPECT_EQ(InputEnded, RunEdit(rig, Column, Row, 5, c.numeric, c.initial, c.keys).exitCode);

    std::string shown = c.initial;
    // Pads the entry text as the editor does; the cases' earlier keys move the cursor or switch
    // insert mode but leave the text alone.
    shown.resize(5, ' ');
    // The ']' is at column 16 and the message at 21, hence four blanks between them.
    EXPECT_EQ(FieldRowText(Column, "[" + shown + "]    " + c.message), rig.Row(ScreenRow));
    EXPECT_EQ(1, rig.Display().Bells());
    for (int column = MessageColumn; column < MessageColumn + static_cast<int>(c.message.size()); ++column)
        EXPECT_EQ(Looks().message, rig.Attribute(column, ScreenRow)) << column;
    // The editor sets a light gray foreground before it redraws the field for a message, and
    // leaves the background blue. The clear takes these colours, which the gap before the message
    // keeps.
    EXPECT_EQ(Looks().grayOnField, rig.Attribute(MessageColumn - 1, ScreenRow));
    EXPECT_EQ(Looks().field, rig.Attribute(Column + 6, ScreenRow));
    // The row below stays blank, so the message has not wrapped.
    EXPECT_EQ("", rig.Row(ScreenRow + 1));
    EXPECT_EQ(Column + 1 + c.cursorIndex, rig.Screen().CursorColumn());
    EXPECT_EQ(ScreenRow, rig.Screen().CursorRow());
    // The message is red, so the field colours must be back before the next character is typed.
    EXPECT_EQ(Looks().field, rig.Screen().Attribute());
}

INSTANTIATE_TEST_SUITE_P(Messages, FieldMessageTest,
                         ::testing::Combine(::testing::Values(ui_test::ColorLooks, ui_test::MonochromeLooks),
                                            ::testing::ValuesIn(MessageCases)),
                         [](const auto& generated) {
                             return std::string(std::get<0>(generated.param).name) + "_" + std::get<1>(generated.param).name;
                         });

TEST_P(BothSchemesTest, NextKeyRemovesTheMessageBeforeItActs)
{
    // Left is refused at index 0 and shows a message; Right is accepted and moves to index 1.
    EXPECT_EQ(InputEnded, RunEdit(rig, Column, Row, 5, false, "abc", {keys::Left, keys::Right}).exitCode);

    EXPECT_EQ(FieldRowText(Column, "[abc  ]"), rig.Row(ScreenRow));
    // Clearing starts one column before the message, at 10 + 5 + 5 = 20, and runs to the edge in
    // light gray on black, so no blue is left there.
    for (int column = MessageColumn - 1; column <= ScreenWidth; ++column)
        EXPECT_EQ(Looks().plain, rig.Attribute(column, ScreenRow)) << column;
    EXPECT_EQ(Column + 2, rig.Screen().CursorColumn());
    EXPECT_EQ(ScreenRow, rig.Screen().CursorRow());
    EXPECT_EQ(Looks().field, rig.Screen().Attribute());
    EXPECT_EQ(1, rig.Display().Bells());
}

TEST_F(ColorSchemeTest, RejectedKeyAfterAMessageShowsItsOwnAfresh)
{
    EXPECT_EQ(InputEnded, RunEdit(rig, Column, Row, 5, false, "abc", {keys::Left, keys::Up}).exitCode);

    // The second message is 17 characters long and the first 24, so leftovers of the first would
    // show at the end of the row.
    EXPECT_EQ(FieldRowText(Column, "[abc  ]    " + InvalidCharacter), rig.Row(ScreenRow));
    EXPECT_EQ(2, rig.Display().Bells());
}

TEST_F(ColorSchemeTest, KeysTypedAheadOfAWrongKeyAreDropped)
{
    // Left and "ab" arrive in one call, so "ab" is already waiting when Left is refused at the
    // first position, and is dropped. Enter comes from a later call and still ends the edit, with
    // five blanks as its text.
    rig.Type(keys::Left + "ab");
    const Edit edit = RunEdit(rig, Column, Row, 5, false, "", {keys::Enter});
    EXPECT_EQ("     ", edit.text);
    EXPECT_EQ(1, rig.Display().Bells());
}

TEST_F(ColorSchemeTest, KeysTypedAheadOfAcceptedKeysAreHandledInTurn)
{
    // The same burst without a wrong key: "ab" is typed, Home goes back and X overwrites the "a".
    rig.Type("ab" + keys::Home + "X" + keys::Enter);
    const Edit edit = RunEdit(rig, Column, Row, 5, false, "", {});
    EXPECT_EQ("Xb   ", edit.text);
    EXPECT_TRUE(edit.accepted);
}

// --- Insert indicator -------------------------------------------------------------

TEST_P(BothSchemesTest, InsertIsShownOnTheBottomRowWhileInsertModeIsOn)
{
    EXPECT_EQ(InputEnded, RunEdit(rig, Column, Row, 5, false, "ab", {keys::Right, keys::Ins}).exitCode);

    // Thirty blanks put the word in columns 31 to 36.
    EXPECT_EQ(std::string(30, ' ') + "Insert", rig.Row(ScreenHeight));
    for (int column = 31; column <= 36; ++column)
        EXPECT_EQ(Looks().message, rig.Attribute(column, ScreenHeight)) << column;
    EXPECT_EQ(Column + 2, rig.Screen().CursorColumn());
    EXPECT_EQ(ScreenRow, rig.Screen().CursorRow());
    EXPECT_EQ(Looks().field, rig.Screen().Attribute());
}

TEST_P(BothSchemesTest, InsertIsBlankedWhenInsertModeGoesOff)
{
    EXPECT_EQ(InputEnded, RunEdit(rig, Column, Row, 5, false, "ab", {keys::Ins, keys::Ins}).exitCode);

    EXPECT_EQ("", rig.Row(ScreenHeight));
    // The clear begins at column 31, so column 30 keeps its attribute.
    EXPECT_EQ(Untouched, rig.Attribute(30, ScreenHeight));
    // Switching off sets just the foreground to light gray before clearing, so the blanked part of
    // the row keeps the field's background until the edit ends.
    for (const int column : {31, 36, 80})
        EXPECT_EQ(Looks().grayOnField, rig.Attribute(column, ScreenHeight)) << column;
    EXPECT_EQ(Column + 1, rig.Screen().CursorColumn());
    EXPECT_EQ(Looks().field, rig.Screen().Attribute());
}

TEST_F(ColorSchemeTest, EndOfTheEditBlanksTheBottomRow)
{
    // Text from before the edit, left of the indicator. It goes as well, because the end of an
    // edit clears row 25 from column 1.
    MoveCursor(1, ScreenHeight);
    WriteString("old status");
    const Edit edit = RunEdit(rig, Column, Row, 5, false, "", {keys::Ins, "a", keys::Enter});
    EXPECT_EQ("a    ", edit.text);
    EXPECT_EQ("", rig.Row(ScreenHeight));
    for (const int column : {1, 31, 80})
        EXPECT_EQ(Attribute(7, 0), rig.Attribute(column, ScreenHeight)) << column;
}

TEST_F(ColorSchemeTest, EachEditStartsInOverwriteModeWithoutAMessage)
{
    // Ends with insert mode still on. That state lives in file-level variables of the editor and
    // would carry over unless EditField reset it: the second edit would then give "Xabc " and not
    // "Xbc  ".
    EXPECT_EQ(Returned, RunEdit(rig, Column, Row, 5, false, "abc", {keys::Ins, keys::Left, keys::Esc}).exitCode);
    const Edit edit = RunEdit(rig, Column, Row, 5, false, "abc", {"X", keys::Enter});
    EXPECT_EQ("Xbc  ", edit.text);
    EXPECT_EQ("", rig.Row(ScreenHeight));
}

// --- Messages that do not fit right of the field ----------------------------
//
// They go to the bottom row, right-aligned, ending at column 79: the field's
// row is never written beyond the field, nothing wraps and nothing scrolls.

struct PlacementCase {
    const char* name;
    // Screen column of the '['. The row after it is zero-based, as EditField takes it.
    std::int16_t column;
    std::int16_t row;
    std::vector<std::string> keys;
    std::string message;
    // With width 5 a message starts at column + 11 and must end by column 80. From column 53 the
    // 17 characters of "Invalid Character" take 64 to 80 and fit; from column 54 they would reach
    // 81 and go to the bottom row. The 24 characters of the stay-right message do not fit from
    // column 53 either.
    bool onFieldRow;
};

// The first-run COM-port question puts its '[' at column 70 of screen row 11.
const PlacementCase PlacementCases[] = {
    {"ComPortStayRight", 70, 10, {keys::Left}, StayRight, false},
    {"ComPortStayLeft", 70, 10, {keys::End, keys::Right}, StayLeft, false},
    {"ComPortMaxCharacters", 70, 10, {keys::End, "9"}, MaxCharacters, false},
    {"ComPortNotANumber", 70, 10, {"x"}, NotANumber, false},
    {"ComPortInvalidCharacter", 70, 10, {keys::Up}, InvalidCharacter, false},
    {"BracketAtColumn79", 73, 10, {"x"}, NotANumber, false},
    {"EndsExactlyAtColumn80", 53, 10, {keys::Up}, InvalidCharacter, true},
    {"EndsExactlyAtColumn80OnRow24", 53, 23, {keys::Up}, InvalidCharacter, true},
    {"OneColumnTooLong", 54, 10, {keys::Up}, InvalidCharacter, false},
    {"ShortMessageFitsLongOneDoesNot", 53, 10, {keys::Left}, StayRight, false},
};

// Puts marker texts on the screen before the edit. "top row" disappears if anything scrolls, and
// "row below" is overwritten if a message wraps out of the field's row.
class MessagePlacementTest : public ::testing::TestWithParam<std::tuple<SchemeLooks, PlacementCase>> {
protected:
    void SetUp() override
    {
        UseColor = static_cast<std::uint8_t>(Looks().useColor);
        MoveCursor(1, 1);
        WriteString("top row");
        if (HasRowBelow()) {
            // row + 1 is the field's screen row, so row + 2 is the one under it. For a field on
            // row 24 that would be the bottom row, which the editor clears itself, and no marker
            // is written.
            MoveCursor(1, Case().row + 2);
            WriteString("row below");
        }
    }
    void TearDown() override { UseColor = 0; }
    const SchemeLooks& Looks() const { return std::get<0>(GetParam()); }
    const PlacementCase& Case() const { return std::get<1>(GetParam()); }
    int FieldScreenRow() const { return Case().row + 1; }
    // A row between the field and the bottom row.
    bool HasRowBelow() const { return FieldScreenRow() + 1 < ScreenHeight; }
    Rig rig;
};

TEST_P(MessagePlacementTest, WholeMessageIsShownWithoutWrappingOrScrolling)
{
    const PlacementCase& c = Case();
    // A full numeric field lets one setup bring up each of the five messages: a letter at the
    // start, a digit on the ']', a step over either bracket, or a key without an action.
    EXPECT_EQ(InputEnded, RunEdit(rig, c.column, c.row, 5, true, "12345", c.keys).exitCode);

    const auto length = static_cast<int>(c.message.size());
    EXPECT_EQ("top row", rig.Row(1));
    if (HasRowBelow()) {
        EXPECT_EQ("row below", rig.Row(FieldScreenRow() + 1));
    }
    // On the bottom row a message ends at column 79, so it starts at 80 minus its length: 24
    // characters take columns 56 to 79. Column 80 stays free, as writing there would scroll the
    // screen.
    const int messageColumn = c.onFieldRow ? c.column + 11 : ScreenWidth - length;
    const int messageRow = c.onFieldRow ? FieldScreenRow() : ScreenHeight;
    EXPECT_EQ(c.message, rig.Text(messageColumn, messageRow, length));
    for (int column = messageColumn; column < messageColumn + length; ++column)
        EXPECT_EQ(Looks().message, rig.Attribute(column, messageRow)) << column;
    if (c.onFieldRow) {
        EXPECT_EQ("", rig.Row(ScreenHeight));
    } else {
        EXPECT_EQ(FieldRowText(c.column, "[12345]"), rig.Row(FieldScreenRow()));
        EXPECT_EQ(TrimRight(std::string(static_cast<std::size_t>(messageColumn - 1), ' ') + c.message),
                  rig.Row(ScreenHeight));
    }
    EXPECT_EQ(1, rig.Display().Bells());
    // A message that fills column 80 moves the cursor on to the next row, so the editor has to
    // place it back in the field.
    EXPECT_EQ(FieldScreenRow(), rig.Screen().CursorRow());
}

TEST_P(MessagePlacementTest, NextKeyRemovesAllOfItAndKeepsTheField)
{
    const PlacementCase& c = Case();
    std::vector<std::string> typed = c.keys;
    // Home is accepted wherever the cursor is, so it removes the message without causing another
    // and leaves the cursor on the first position.
    typed.push_back(keys::Home);
    EXPECT_EQ(InputEnded, RunEdit(rig, c.column, c.row, 5, true, "12345", typed).exitCode);

    EXPECT_EQ(FieldRowText(c.column, "[12345]"), rig.Row(FieldScreenRow()));
    EXPECT_EQ("", rig.Row(ScreenHeight));
    const int messageColumn = c.onFieldRow ? c.column + 11 : ScreenWidth - static_cast<int>(c.message.size());
    const int messageRow = c.onFieldRow ? FieldScreenRow() : ScreenHeight;
    // From the first character of the message to the edge, on whichever row it was shown.
    for (int column = messageColumn; column <= ScreenWidth; ++column)
        EXPECT_EQ(Looks().plain, rig.Attribute(column, messageRow)) << column;
    EXPECT_EQ("top row", rig.Row(1));
    EXPECT_EQ(c.column + 1, rig.Screen().CursorColumn());
    EXPECT_EQ(FieldScreenRow(), rig.Screen().CursorRow());
}

// Each placement runs in both schemes, with the scheme's name in front of the case's name to keep
// the test names distinct.
INSTANTIATE_TEST_SUITE_P(Placements, MessagePlacementTest,
                         ::testing::Combine(::testing::Values(ui_test::ColorLooks, ui_test::MonochromeLooks),
                                            ::testing::ValuesIn(PlacementCases)),
                         [](const auto& generated) {
                             return std::string(std::get<0>(generated.param).name) + "_" + std::get<1>(generated.param).name;
                         });

TEST_F(ColorSchemeTest, BottomRowMessageStandsBesideTheInsertIndicator)
{
    EXPECT_EQ(InputEnded, RunEdit(rig, 70, 10, 5, true, "1", {keys::Ins, keys::Left}).exitCode);
    // The indicator ends at column 36 and the 24-character message starts at 56, which leaves
    // columns 37 to 55 blank.
    EXPECT_EQ(std::string(30, ' ') + "Insert" + std::string(19, ' ') + StayRight, rig.Row(ScreenHeight));
}

TEST_F(ColorSchemeTest, RemovingABottomRowMessageKeepsTheInsertIndicator)
{
    // Right is accepted and removes the message. The clear starts at the message's own column, 56,
    // and so does not reach the indicator in columns 31 to 36.
    EXPECT_EQ(InputEnded, RunEdit(rig, 70, 10, 5, true, "1", {keys::Ins, keys::Left, keys::Right}).exitCode);
    EXPECT_EQ(std::string(30, ' ') + "Insert", rig.Row(ScreenHeight));
}

// Supplies the schemes for the BothSchemesTest cases throughout the file, not just the ones
// nearby.
INSTANTIATE_TEST_SUITE_P(Schemes, BothSchemesTest, ::testing::Values(ui_test::ColorLooks, ui_test::MonochromeLooks),
                         SchemeName);

}  // namespace

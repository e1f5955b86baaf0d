/*
 * Runs ReportIoError on the rig's screen and keyboard and then reads back the answer, bell count,
 * cursor, text and colours. Keys are queued with Type before Run, because the prompt waits for one
 * while it runs. Run gives -1 when the call came back, so that check comes with each run. The
 * layout tests repeat in two colour schemes; the message and answer tables look at text and key
 * codes and run without a scheme.
 */
#include "ui/error_reporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/dos/console.h"
#include "testing/rig.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "testing/test_keys.h"

namespace {

using platform::testing::Rig;
using ui_test::Attribute;
using ui_test::SchemeLooks;
namespace keys = ui_test;

const std::string ContinueOnly = "Type <SPACE> to continue";
const std::string ContinueOrCancel = "Type <SPACE> to continue <ESC> to cancel command";

// UseColor is a global that outlives the test, so TearDown puts it back to 0 for the tests that
// follow. The rig is a member and is therefore built before SetUp runs.
class ErrorReporterTest : public ::testing::TestWithParam<SchemeLooks> {
protected:
    void SetUp() override { UseColor = static_cast<std::uint8_t>(GetParam().useColor); }
    void TearDown() override { UseColor = 0; }

    Rig rig;
};

TEST_P(ErrorReporterTest, CodeZeroShowsNothingAndReadsNoKey)
{
    // No key is queued here: a call that waited for one would not come back with -1. The odd
    // cursor position and the 'q' in answer are there to show that neither is touched.
    MoveCursor(7, 9);
    std::uint8_t answer = 'q';
    EXPECT_EQ(-1, rig.Run([&] { ReportIoError(false, answer, 0); }));
    EXPECT_EQ('q', answer);
    EXPECT_EQ(0, rig.Display().Bells());
    EXPECT_EQ(7, rig.Screen().CursorColumn());
    EXPECT_EQ(9, rig.Screen().CursorRow());
    for (int row = 1; row <= ScreenHeight; ++row)
        EXPECT_EQ("", rig.Row(row));
}

// The block starts at (20, 10) with text on its row and below it, in yellow
// on blue: the background is kept throughout, the foregrounds are the error's.
TEST_P(ErrorReporterTest, DrawsTheBlockBelowTheCursor)
{
    const SchemeLooks& looks = GetParam();
    // Eleven full rows of 'y' make the extent of the clearing visible: what is left of the cursor
    // on row 10 must survive, and rows 11 to 20 must lose theirs.
    for (int row = 10; row <= 20; ++row) {
        MoveCursor(1, row);
        WriteString(CountedString(std::string(80, 'y')));
    }
    rig.Screen().SetAttribute(Attribute(14, 1));
    MoveCursor(20, 10);
    rig.Type("y");
    std::uint8_t answer = 0;

    EXPECT_EQ(-1, rig.Run([&] { ReportIoError(false, answer, 2); }));

    EXPECT_EQ('Y', answer);
    EXPECT_EQ(1, rig.Display().Bells());
    // The clear starts at the cursor in column 20, so columns 1 to 19 keep their 'y'. The cleared
    // cells take the yellow on blue that was current at the call.
    EXPECT_EQ(std::string(19, 'y'), rig.Row(10));
    EXPECT_EQ(Attribute(14, 1), rig.Attribute(20, 10));
    EXPECT_EQ(Attribute(14, 1), rig.Attribute(80, 10));
    EXPECT_EQ("Error #   2 File not found", rig.Row(11));
    // The low four bits are the foreground, taken from the scheme; 0x10 is the blue background of
    // the caller. A lightRed of 0x0C would give 0x1C.
    const auto errorAttribute = static_cast<std::uint8_t>((looks.lightRed & 0x0F) | 0x10);
    EXPECT_EQ(errorAttribute, rig.Attribute(1, 11));
    // Column 26 is the last letter: 7 for "Error #", 4 for the right-aligned code, 1 blank and 14
    // for "File not found".
    EXPECT_EQ(errorAttribute, rig.Attribute(26, 11));
    EXPECT_EQ("", rig.Row(12));
    EXPECT_EQ(ContinueOrCancel, rig.Row(13));
    EXPECT_EQ(Attribute(7, 1), rig.Attribute(1, 13));
    for (int row = 14; row <= ScreenHeight; ++row)
        EXPECT_EQ("", rig.Row(row)) << row;
    EXPECT_EQ(1, rig.Screen().CursorColumn());
    EXPECT_EQ(14, rig.Screen().CursorRow());
    EXPECT_EQ(Attribute(7, 1), rig.Screen().Attribute());
}

TEST_P(ErrorReporterTest, BlockOnTheLastRowScrollsFourTimes)
{
    // From row 25 the block needs four more rows, so everything moves up by four: the marker goes
    // from row 5 to row 1, the error line lands on row 22 and the cursor ends on row 25.
    MoveCursor(1, 5);
    WriteString("marker");
    MoveCursor(30, 25);
    rig.Type(" ");
    std::uint8_t answer = 0;

    EXPECT_EQ(-1, rig.Run([&] { ReportIoError(true, answer, 150); }));

    EXPECT_EQ("marker", rig.Row(1));
    EXPECT_EQ("Error # 150 Disk is write protected", rig.Row(22));
    EXPECT_EQ("", rig.Row(23));
    EXPECT_EQ(ContinueOnly, rig.Row(24));
    EXPECT_EQ("", rig.Row(25));
    EXPECT_EQ(1, rig.Screen().CursorColumn());
    EXPECT_EQ(25, rig.Screen().CursorRow());
    EXPECT_EQ(' ', answer);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ErrorReporterTest, ::testing::Values(ui_test::ColorLooks, ui_test::MonochromeLooks),
                         [](const auto& generated) { return std::string(generated.param.name); });

// errorRow is the whole screen row, including the blanks that pad the code to four columns. A code
// of five characters, such as 12345, pushes the message one column right.
struct MessageCase {
    std::int16_t code;
    const char* errorRow;
};

const MessageCase MessageCases[] = {
    {1, "Error #   1 Invalid function Error"},
    {2, "Error #   2 File not found"},
    {3, "Error #   3 Path not found"},
    {4, "Error #   4 Too many open files"},
    {5, "Error #   5 File access denied"},
    {6, "Error #   6 Invalid file handle"},
    {12, "Error #  12 Invalid file access code"},
    {15, "Error #  15 Invalid drive number"},
    {16, "Error #  16 Cannot remove current directory"},
    {17, "Error #  17 Cannot rename across drives"},
    {100, "Error # 100 Disk Error"},
    {101, "Error # 101 Disk Write Error"},
    {102, "Error # 102 File not assigned"},
    {103, "Error # 103 File not open"},
    {104, "Error # 104 File not open for input"},
    {105, "Error # 105 File not open for output"},
    {106, "Error # 106 Invalid numeric format"},
    {150, "Error # 150 Disk is write protected"},
    {151, "Error # 151 Unknown unit"},
    {152, "Error # 152 Drive not ready"},
    {153, "Error # 153 Unknown command"},
    {154, "Error # 154 CRC error in data"},
    {155, "Error # 155 Bad drive request structure length"},
    {156, "Error # 156 Disk seek error"},
    {157, "Error # 157 Unknown media type"},
    {158, "Error # 158 Sector not found"},
    {159, "Error # 159 Printer out of paper"},
    {160, "Error # 160 Device write fault"},
    {161, "Error # 161 Device read fault"},
    {162, "Error # 162 Hardware failure"},
    // Codes the table does not list, and codes wider than the four columns.
    {7, "Error #   7 Undefined error"},
    {107, "Error # 107 Undefined error"},
    {163, "Error # 163 Undefined error"},
    {-1, "Error #  -1 Undefined error"},
    {-150, "Error #-150 Undefined error"},
    {12345, "Error #12345 Undefined error"},
    {-1234, "Error #-1234 Undefined error"},
    {32767, "Error #32767 Undefined error"},
};

TEST(ErrorMessageTest, EveryCodeShowsItsMessage)
{
    for (const MessageCase& c : MessageCases) {
        SCOPED_TRACE(c.code);
        // A new rig for each code starts with the cursor on row 1, which puts the error line on
        // row 2.
        Rig rig;
        rig.Type(" ");
        std::uint8_t answer = 0;
        EXPECT_EQ(-1, rig.Run([&] { ReportIoError(false, answer, c.code); }));
        EXPECT_EQ(c.errorRow, rig.Row(2));
    }
}

struct AnswerCase {
    const char* name;
    std::string typed;
    std::uint8_t answer;
};

// Backquote and open brace are the ASCII neighbours of 'a' and 'z', so they catch a folding range
// that is one too wide at either end. The byte 0xE1 must pass unfolded too.
const AnswerCase AnswerCases[] = {
    {"LowerY", "y", 'Y'},         {"LowerA", "a", 'A'},          {"LowerZ", "z", 'Z'},
    {"UpperC", "C", 'C'},         {"Backquote", "`", '`'},       {"OpenBrace", "{", '{'},
    {"Space", " ", ' '},          {"Enter", keys::Enter, 13},    {"Esc", keys::Esc, KeyEsc},
    {"Up", keys::Up, KeyUp},      {"F1", keys::F1, 0},           {"Cp437Byte", "\xE1", 0xE1},
};

class ErrorAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// The key is not echoed and comes back with letters in upper case; ESC
// comes back even when the request does not offer it.
TEST_P(ErrorAnswerTest, AnyKeyAnswersTheRequest)
{
    for (const bool hideCancel : {false, true}) {
        SCOPED_TRACE(hideCancel ? "cancel hint hidden" : "cancel hint shown");
        Rig rig;
        rig.Type(GetParam().typed);
        std::uint8_t answer = 0;
        EXPECT_EQ(-1, rig.Run([&] { ReportIoError(hideCancel, answer, 5); }));
        EXPECT_EQ(GetParam().answer, answer);
        // From row 1 the error line is on row 2 and the request on row 4. An echoed key would show
        // up behind the request or on row 5.
        EXPECT_EQ(hideCancel ? ContinueOnly : ContinueOrCancel, rig.Row(4));
        EXPECT_EQ("", rig.Row(5));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ErrorAnswerTest, ::testing::ValuesIn(AnswerCases),
                         [](const auto& generated) { return std::string(generated.param.name); });

}  // namespace

/*
 * Drives the console functions through a test rig that supplies keys, a clock and a display, then
 * checks the screen rows, cursor, return values and exit codes. Tests that end the run wrap their
 * calls in rig.Run, which returns the exit code. Expected rows are written without the blanks that
 * follow the last glyph.
 */
#include "platform/dos/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/exit_chain.h"
#include "platform/dos/io_result.h"
#include "platform/runtime/break_request.h"
#include "testing/rig.h"

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    // The pending code is a process-wide variable; taking it here keeps one test's failure from
    // silencing the next test's text.
    ~ConsoleTest() override { LastIoResult(); }
    platform::testing::Rig rig;
};

TEST_F(ConsoleTest, BellSoundsAndMovesNothing)
{
    MoveCursor(5, 3);
    WriteChar('\a');
    EXPECT_EQ(rig.Display().Bells(), 1);
    EXPECT_EQ(CursorColumn(), 5);
    EXPECT_EQ(CursorRow(), 3);
    EXPECT_EQ(rig.Row(3), "");
}

TEST_F(ConsoleTest, IntegersAreRightAlignedAndTakeTheRoomTheyNeed)
{
    WriteInteger(2, 4);
    WriteChar('|');
    WriteInteger(-1, 4);
    WriteChar('|');
    WriteInteger(12345, 4);
    WriteChar('|');
    WriteInteger(3);
    EXPECT_EQ(rig.Row(1), "   2|  -1|12345|3");
}

TEST_F(ConsoleTest, LineInputEchoesEditsAndEndsOnTheNextRow)
{
    // The backspace removes the x, so 5, then 2 and 5 remain: "525", from column 10 after nine
    // blanks.
    rig.Type("5x\b25\r");
    CountedString line;
    MoveCursor(10, 4);
    ReadLine(line);
    EXPECT_EQ(line, "525");
    EXPECT_EQ(rig.Row(4), "         525");
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 5);
}

TEST_F(ConsoleTest, LineInputIgnoresExtendedKeysAndStopsAt255Characters)
{
    // The length 3 keeps the zero byte inside the string. The pair after 'a' is one extended key
    // and adds nothing, so 'a' and 254 of the 300 b's fill the line.
    rig.Type(std::string("a\0\x48", 3) + std::string(300, 'b') + "\r");
    CountedString line;
    ReadLine(line);
    EXPECT_EQ(line.Length(), 255u);
    EXPECT_EQ(line[0], 'a');
    EXPECT_EQ(line[254], 'b');
}

TEST_F(ConsoleTest, BackspaceAtTheStartOfAWrappedLineErasesTheRowAbove)
{
    // The 80th w wraps the cursor to row 2, column 1, so the backspace has to reach back to column
    // 80 of row 1, leaving 79.
    rig.Type(std::string(80, 'w') + "\b\r");
    CountedString line;
    ReadLine(line);
    EXPECT_EQ(line.Length(), 79u);
    EXPECT_EQ(rig.Row(1), std::string(79, 'w'));
}

TEST_F(ConsoleTest, ReadingOneCharacterTakesTheFirstOfTheLine)
{
    struct Case {
        const char* typed;
        char expected;
    };
    for (const Case& c : {Case{"yes\r", 'y'}, Case{"\r", '\r'}, Case{"N\r", 'N'}}) {
        rig.Type(c.typed);
        char character = 0;
        ReadChar(character);
        EXPECT_EQ(character, c.expected) << c.typed;
    }
}

TEST_F(ConsoleTest, ExtendedKeysArriveAsZeroThenTheirScanCode)
{
    rig.Type(std::string("A\0\x3B", 3));
    EXPECT_EQ(ReadRawKey(), 'A');
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(ReadRawKey(), 0);
    // The scan code still counts as a waiting key after its leading zero has been read.
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(ReadRawKey(), 0x3B);
    EXPECT_FALSE(KeyAvailable());
}

TEST_F(ConsoleTest, KeysTypedAheadAreWaitingKeysTypedLaterAreNot)
{
    rig.TypeAhead("a");
    rig.Type("b");
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(ReadRawKey(), 'a');
    // The 'b' is not seen by a check that does not wait; it arrives once ReadRawKey blocks for it.
    EXPECT_FALSE(KeyAvailable());
    EXPECT_EQ(ReadRawKey(), 'b');
}

TEST_F(ConsoleTest, WithAnIoResultPendingTheTextChannelDoesNothing)
{
    platform::RecordIoFailure(103);
    WriteLine("lost");
    CountedString line("unchanged");
    rig.Type("typed\r");
    ReadLine(line);
    EXPECT_EQ(rig.Row(1), "");
    // Neither "unchanged" nor "typed" is left: the line is emptied before the read is skipped.
    EXPECT_TRUE(line.Empty());
    EXPECT_EQ(LastIoResult(), 103);
    WriteLine("shown");
    EXPECT_EQ(rig.Row(1), "shown");
}

TEST_F(ConsoleTest, PauseTakesVirtualTime)
{
    const auto start = rig.Clock().Now();
    Pause(500);
    // The clock counts microseconds, so 500 milliseconds are 500'000.
    EXPECT_EQ(rig.Clock().Now() - start, 500'000);
}

TEST_F(ConsoleTest, CtrlBreakHaltsWith255AtTheNextConsoleCall)
{
    // Static, so that the handler lambda can set it without a capture; reset below because it
    // outlives a single run of the test.
    static bool handlerRan = false;
    handlerRan = false;
    const int code = rig.Run([] {
        ExitHandler = [] { handlerRan = true; };
        // Only records the request; the MoveCursor that follows steps the console and halts there,
        // before the WriteLine.
        platform::RequestBreak();
        MoveCursor(1, 1);
        WriteLine("not reached");
    });
    EXPECT_EQ(code, 255);
    EXPECT_TRUE(handlerRan);
    EXPECT_EQ(rig.Row(1), "");
    EXPECT_TRUE(rig.Display().Closed());
}

TEST_F(ConsoleTest, CtrlBreakDuringAPauseHaltsWith255)
{
    const int code = rig.Run([] {
        platform::RequestBreak();
        Pause(500);
    });
    EXPECT_EQ(code, 255);
}

TEST_F(ConsoleTest, AKeyReadAtTheEndOfInputEndsLikeCtrlBreakAndSaysWhy)
{
    // No key was typed, so the read meets the end of input at once.
    const int code = rig.Run([] { ReadRawKey(); });
    EXPECT_EQ(code, 255);
    ASSERT_EQ(rig.Diagnostics().size(), 1u);
    EXPECT_NE(rig.Diagnostics()[0].find("standard input ended"), std::string::npos);
}

}  // namespace

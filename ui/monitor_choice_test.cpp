/*
 * Drives ChooseMonitor and StatusPrompt with scripted keys and checks the screen, the stored file,
 * UseColor and the pending file result. Choose builds a new rig for a run while the scratch
 * directory lasts for the whole test, so a second run meets the file the first one left.
 * StatusPrompt touches no file, so its tests use rigs of their own.
 */
#include "ui/monitor_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/io_result.h"
#include "testing/scratch_directory.h"
#include "testing/rig.h"
#include "ui/screen.h"

namespace {

using platform::testing::ScratchDirectory;

constexpr const char* Question = "To use color in this program, type 'C' otherwise hit ENTER";
// The length is given because the literal begins with a null character, at which a plain
// conversion would stop and yield an empty string.
const std::string UpArrow("\0\x48", 2);

class MonitorChoiceTest : public ::testing::Test {
protected:
    // UseColor and the pending file result are global and outlive a test. The alarm test expects
    // monochrome at its start without setting it, so a leftover 1 would change the attributes it
    // sees.
    ~MonitorChoiceTest() override
    {
        UseColor = 0;
        LastIoResult();
    }

    // One run of the start-up step; the rest of the program does not run.
    void Choose()
    {
        rig.emplace();
        for (const std::string& keys : answers)
            rig->Type(keys);
        answers.clear();
        rig->Run([] { ChooseMonitor(); });
    }

    ScratchDirectory directory;
    std::optional<platform::testing::Rig> rig;
    std::vector<std::string> answers;
};

struct AnswerCase {
    const char* name;
    std::string key;
    std::string stored;
    int useColor;
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class MonitorAnswerTest : public MonitorChoiceTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MonitorAnswerTest, TheAnswerIsStoredAsOneByteAndNotAskedAgain)
{
    const AnswerCase& c = GetParam();
    answers = {c.key};
    Choose();
    EXPECT_EQ(rig->Row(1), Question);
    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), c.stored);
    EXPECT_EQ(UseColor, c.useColor);

    // The next run reads the file and asks nothing: no key is given.
    Choose();
    EXPECT_EQ(rig->Row(1), "");
    EXPECT_EQ(UseColor, c.useColor);
    EXPECT_TRUE(rig->Diagnostics().empty());
}

std::string AnswerCaseName(const ::testing::TestParamInfo<AnswerCase>& param)
{
    return param.param.name;
}

// UpArrow sends 0 and 0x48, which ReadKeyCode turns into KeyUp, 15, so the file holds 0x0F.
// Letters are folded before storing: 'm' is kept as 'M'.
INSTANTIATE_TEST_SUITE_P(Answers, MonitorAnswerTest,
    ::testing::Values(AnswerCase{"LowerCaseC", "c", "C", 1}, AnswerCase{"UpperCaseC", "C", "C", 1},
                      AnswerCase{"Enter", "\r", "\r", 0}, AnswerCase{"UpArrow", UpArrow, "\x0F", 0},
                      AnswerCase{"OtherLetter", "m", "M", 0}),
    AnswerCaseName);

// ChooseMonitor sets UseColor to 0 before it asks, so the question is monochrome although the
// answer selects colour. It has 58 characters and the key is not echoed, which leaves the cursor
// in column 59.
TEST_F(MonitorChoiceTest, TheQuestionIsDrawnInMonochromeAndLeavesLightGray)
{
    answers = {"c"};
    Choose();
    EXPECT_EQ(rig->Attribute(1, 1), 0x0F);  // LightGreen under the monochrome scheme
    EXPECT_EQ(rig->Screen().CursorColumn(), static_cast<int>(std::string(Question).size()) + 1);
    EXPECT_EQ(rig->Screen().Attribute() & 0x0F, 7);
}

TEST_F(MonitorChoiceTest, AStoredFileDecidesByItsFirstByteUnchanged)
{
    struct Case {
        std::string contents;
        int useColor;
    };
    // Folding happens when a key is read, not when the file is: a stored 'c' differs from 'C' and
    // gives monochrome. An empty file yields the end-of-file character and does not bring the
    // question back.
    for (const Case& c : {Case{"C", 1}, Case{"Colour please", 1}, Case{"c", 0}, Case{"", 0}, Case{"\r", 0}}) {
        directory.WriteFile("@MONITOR.DAT", c.contents);
        Choose();
        EXPECT_EQ(UseColor, c.useColor) << c.contents;
        EXPECT_EQ(rig->Row(1), "") << c.contents;
        EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), c.contents);
    }
}

TEST_F(MonitorChoiceTest, TheFileIsFoundWhateverItsCase)
{
    directory.WriteFile("@monitor.dat", "C");
    Choose();
    EXPECT_EQ(UseColor, 1);
    // One entry under its old name shows that the lookup matched it and created no second file.
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{"@monitor.dat"});
}

struct UncreatableCase {
    const char* name;
    std::vector<std::string> keys;  // the question's answer, then the two error blocks'
    int useColor;
};

void PrintTo(const UncreatableCase& c, std::ostream* out)
{
    *out << c.name;
}

class UncreatableFileTest : public MonitorChoiceTest, public ::testing::WithParamInterface<UncreatableCase> {};

// The question's answer is the choice for the run; the keys that answer the
// error blocks after it answer only them.
TEST_P(UncreatableFileTest, IsReportedTwiceAndTheAnswerToTheQuestionDecides)
{
    // A directory of that name makes both the open for reading and the creation fail, so the
    // question is asked and then the write and the close each report a fault.
    directory.MakeDirectory("@MONITOR.DAT");
    answers = GetParam().keys;
    Choose();
    // Each block starts where the cursor stands, right behind the question.
    EXPECT_EQ(rig->Row(2), "Error # 105 File not open for output");
    EXPECT_EQ(rig->Row(4), "Type <SPACE> to continue");
    // The first block ends with the cursor on row 5, and the second moves down a line before
    // printing, hence row 6.
    EXPECT_EQ(rig->Row(6), "Error # 103 File not open");
    EXPECT_EQ(rig->Row(8), "Type <SPACE> to continue");
    EXPECT_EQ(UseColor, GetParam().useColor);
    EXPECT_TRUE(std::filesystem::is_directory(directory.Path() / "@MONITOR.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Answers, UncreatableFileTest,
    ::testing::Values(UncreatableCase{"ColourThenSpaces", {"c", " ", " "}, 1},
                      UncreatableCase{"ColourThenEsc", {"C", "\x1B", "\x1B"}, 1},
                      UncreatableCase{"EnterThenColourKeys", {"\r", "c", "C"}, 0}),
    [](const ::testing::TestParamInfo<UncreatableCase>& param) { return std::string(param.param.name); });

// A file that opens but cannot be read: its fault is shown here, the choice
// is monochrome, and nothing is left pending for the next file to meet.
TEST_F(MonitorChoiceTest, AFailedReadIsReportedByTheChoiceItself)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the file that opens but cannot be read is Linux's /proc/self/mem";
#endif
    // Opening this succeeds, but reading at offset 0 fails because address 0 is not mapped. The
    // 'c' answers the error block, as the question is not asked.
    std::filesystem::create_symlink("/proc/self/mem", directory.Path() / "@MONITOR.DAT");
    answers = {"c"};
    Choose();
    EXPECT_EQ(rig->Row(2), "Error # 161 Device read fault");
    EXPECT_EQ(rig->Row(4), "Type <SPACE> to continue");
    EXPECT_EQ(UseColor, 0);
    EXPECT_EQ(LastIoResult(), 0);
}

TEST_F(MonitorChoiceTest, StatusPromptShowsAPositiveNumberInBrackets)
{
    struct Case {
        std::int16_t number;
        const char* row;
    };
    for (const Case& c : {Case{0, "Ready?"}, Case{-4, "Ready?"}, Case{3, "Ready? [3]"}, Case{120, "Ready? [120]"}}) {
        platform::testing::Rig bench;
        bench.Type("y");
        std::uint8_t answer = 0;
        const std::int16_t number = c.number;
        bench.Run([&] { StatusPrompt("Ready?", answer, false, number); });
        EXPECT_EQ(bench.Row(1), c.row);
        EXPECT_EQ(answer, 'Y');
    }
}

TEST_F(MonitorChoiceTest, AnAlarmDropsKeysTypedAheadAndRingsTheBell)
{
    struct Case {
        bool alarm;
        std::uint8_t expected;
        int bells;
        std::uint8_t foreground;
    };
    // 'a' is waiting before the prompt and 'b' arrives only when a key is awaited. The alarm
    // drains 'a' and returns 'B'; without it 'a' is taken at once.
    for (const Case& c : {Case{true, 'B', 1, 15}, Case{false, 'A', 0, 15}}) {
        platform::testing::Rig bench;
        bench.TypeAhead("a");
        bench.Type("b");
        std::uint8_t answer = 0;
        const bool alarm = c.alarm;
        bench.Run([&] { StatusPrompt("Sure?", answer, alarm, 0); });
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(bench.Display().Bells(), c.bells);
        EXPECT_EQ(bench.Attribute(1, 1) & 0x0F, c.foreground);
    }
    // Under the colour scheme the alarm is red and the plain question green.
    UseColor = 1;
    for (const auto& [alarm, foreground] : {std::pair{true, 12}, std::pair{false, 10}}) {
        platform::testing::Rig bench;
        bench.Type("x");
        std::uint8_t answer = 0;
        // A lambda cannot capture a structured binding before C++20, so the flag is copied to a
        // plain variable.
        const bool raised = alarm;
        bench.Run([&] { StatusPrompt("Sure?", answer, raised, 0); });
        EXPECT_EQ(bench.Attribute(1, 1) & 0x0F, foreground);
    }
}

TEST_F(MonitorChoiceTest, ALongQuestionWrapsAndOnlyTheTopRowIsCleared)
{
    platform::testing::Rig bench;
    bench.Screen().MoveCursor(1, 2);
    for (char c : std::string("old second row"))
        bench.Screen().PutGlyph(static_cast<std::uint8_t>(c));
    bench.Screen().MoveCursor(1, 1);
    for (char c : std::string("old top row"))
        bench.Screen().PutGlyph(static_cast<std::uint8_t>(c));
    bench.Type("\r");
    std::uint8_t answer = 0;
    const std::string question = std::string(80, 'q') + "ab";
    bench.Run([&] { StatusPrompt(CountedString(question), answer, false, 0); });
    EXPECT_EQ(bench.Row(1), std::string(80, 'q'));
    // The 80 q's fill row 1 and "ab" overwrites the first two cells of row 2, so "old" becomes
    // "abd".
    EXPECT_EQ(bench.Row(2), "abd second row");
    EXPECT_EQ(answer, 13);
}

}  // namespace

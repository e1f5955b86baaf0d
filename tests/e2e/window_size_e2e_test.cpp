// Windows of every size the terminal can report: far larger than the PC
// screen (the picture is drawn in its top-left corner, and no more is kept
// than the picture), and smaller than it (a line says what is needed).

#include <sys/syscall.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "testing/exit_state_checks.h"

namespace e2e {
namespace {

// The most memory a run may hold at once, whatever its window: generous
// beside the program's own few megabytes (more under the sanitizers), small
// beside what screens of the window's size would take (24 gigabytes at
// 32767 x 32767).
constexpr long MemoryBoundKilobytes = 256 * 1024;

enum class Moment {
    AtStart,  // the window has its size when the program starts
    Resized,  // the window gets it at the first question
};

struct HugeWindowCase {
    const char* name;
    int columns;
    int rows;
    Moment moment;
};

void PrintTo(const HugeWindowCase& c, std::ostream* out)
{
    *out << c.name;
}

const HugeWindowCase HugeWindows[] = {
    {"OneRowOf65535Columns", 65535, 1, Moment::AtStart},
    {"OneColumnOf65535Rows", 1, 65535, Moment::AtStart},
    {"Of65535By65535", 65535, 65535, Moment::AtStart},
    {"Of10000By10000", 10000, 10000, Moment::AtStart},
    {"ResizedTo65535By65535", 65535, 65535, Moment::Resized},
    {"ResizedToOneRowOf65535Columns", 65535, 1, Moment::Resized},
};

class HugeWindowTest : public ProgramTest, public ::testing::WithParamInterface<HugeWindowCase> {};

// The screen libvterm keeps stays 80 x 25: only the size the program is
// told is huge. A whole first run is typed ahead at the first question.
TEST_P(HugeWindowTest, TheRunCompletesInLittleMemory)
{
    const HugeWindowCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    term_harness::LaunchOptions options;
    options.program = RTTYOFF_BINARY;
    options.environment = Environment("/dev/rttyoff-test-no-com1");
    options.workingDirectory = directory.Path().string();
    if (c.moment == Moment::AtStart) {
        options.reportedColumns = c.columns;
        options.reportedRows = c.rows;
    }
    term_harness::TerminalSession session(options);
    const pid_t program = session.ProcessId();
    // Waiting for a key is the first wait of the run: the first question.
    auto waitsForAKeyAfter = [&](std::size_t outputBefore) {
        return session.WaitFor([&] {
            return session.RawOutput().size() > outputBefore && BlockedInSystemCall(program) == SYS_ppoll;
        });
    };
    ASSERT_TRUE(waitsForAKeyAfter(0)) << session.StandardError();
    if (c.moment == Moment::Resized) {
        ASSERT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText();
        const std::size_t drawn = session.RawOutput().size();
        session.ReportWindow(c.columns, c.rows);
        ASSERT_TRUE(waitsForAKeyAfter(drawn)) << "no picture after the resize";
    }
    const std::optional<long> peak = session.PeakMemoryKilobytes();
    ASSERT_TRUE(peak.has_value());
    if (!term_harness::UnderLauncher()) {
        EXPECT_LT(*peak, MemoryBoundKilobytes) << "kilobytes held at once";
    }

    session.TypeText("0\r535\r16\r");
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "the run does not end";
    EXPECT_EQ(status->code, 0) << "ended by signal " << status->signal;
    EXPECT_EQ(session.StandardError(), DemonstrationLine);
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), SettingsRecord(0, 535).substr(0, 4));
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session.Modes())) << "the terminal's modes";
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Windows, HugeWindowTest, ::testing::ValuesIn(HugeWindows), CaseName<HugeWindowCase>);

struct SmallWindowCase {
    const char* name;
    int columns;
    int rows;
    int noticeRow;
    std::string notice;
};

void PrintTo(const SmallWindowCase& c, std::ostream* out)
{
    *out << c.name;
}

const SmallWindowCase SmallWindows[] = {
    // On the window's last row, over the picture's.
    {"Of60x15", 60, 15, 15, "rttyoff needs a window of 80x25; this one is 60x15"},
    // Right below the picture.
    {"NarrowButTall", 60, 30, 26, "rttyoff needs a window of 80x25; this one is 60x30"},
    {"TooNarrowForTheSentence", 30, 10, 10, "needs 80x25, has 30x10"},
    {"ShortButWide", 120, 20, 20, "rttyoff needs a window of 80x25; this one is 120x20"},
};

// A row's text as a window `columns` wide shows it, without trailing blanks.
std::string Cut(const std::string& text, int columns)
{
    std::string shown = text.substr(0, static_cast<std::size_t>(columns));
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    return shown;
}

class SmallWindowTest : public ProgramTest, public ::testing::WithParamInterface<SmallWindowCase> {};

TEST_P(SmallWindowTest, SaysWhatItNeedsAndShowsTheWholePictureOnceTheWindowIsLargeEnough)
{
    const SmallWindowCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    term_harness::LaunchOptions options;
    options.program = RTTYOFF_BINARY;
    options.environment = Environment("/dev/rttyoff-test-no-com1");
    options.workingDirectory = directory.Path().string();
    options.columns = c.columns;
    options.rows = c.rows;
    term_harness::TerminalSession session(options);
    // The picture as far as it fits, the notice's row aside, at the first question.
    const bool shown = session.WaitFor([&] {
        return session.RowText(c.noticeRow) == c.notice && session.RowText(1) == Cut(HeadingText, c.columns) &&
               (c.rows <= 11 || session.RowText(11) == Cut(PortPrompt + EmptyField, c.columns));
    });
    ASSERT_TRUE(shown) << session.ScreenText();
    EXPECT_TRUE(session.Cell(1, c.noticeRow).reverse);
    // Typed while the field is out of sight.
    session.TypeText("0");
    session.Resize(80, 25);
    // The whole picture again, the notice gone and the cursor back in the
    // field, once the program waits for the next key: the typed answer
    // may show before the redraw, so the screen is read only after it.
    const bool redrawn = session.WaitFor([&] {
        if (BlockedInSystemCall(session.ProcessId()) != SYS_ppoll)
            return false;
        session.Pump();
        bool below = true;
        for (int row = 12; row <= 25; ++row)
            below = below && session.RowText(row).empty();
        return below && session.RowText(1) == HeadingText &&
               session.RowText(11) == PortPrompt + std::string("[0    ]") &&
               session.Cursor() == term_harness::Position{72, 11};
    });
    EXPECT_TRUE(redrawn) << "cursor at " << session.Cursor().column << "," << session.Cursor().row << "\n"
                         << session.ScreenText();
    EXPECT_TRUE(session.CursorVisible());
    session.PressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session.WaitForText(12, ModelQuestion)) << session.ScreenText();
    Answer(session, "535");
    ASSERT_TRUE(session.WaitForText(18, HourPrompt + EmptyField)) << session.ScreenText();
    Answer(session, "16");
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), SettingsRecord(0, 535).substr(0, 4));
}

INSTANTIATE_TEST_SUITE_P(Windows, SmallWindowTest, ::testing::ValuesIn(SmallWindows), CaseName<SmallWindowCase>);

// A window wider and taller than the area painted around the picture on a
// terminal whose clear leaves its own background, and whose last row and
// column lie far from the picture's.
constexpr int LargeColumns = 300;
constexpr int LargeRows = 150;
// Each wrong receiver type is asked for again on the next row: this many of
// them scroll the picture up by a few rows, rows that differ from each
// other, which a screen library might move with the terminal's own scrolling.
constexpr int WrongModels = 20;

struct PictureCase {
    const char* name;
    const char* terminalType;
    const char* description;  // terminfo source for a type of the test's own; null for the system's
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

const PictureCase PictureTerminals[] = {
    {"Xterm", "xterm-256color", nullptr},
    // No scroll region: a scroll would move the whole window.
    {"WithoutAScrollRegion", "xterm-no-scroll-region",
     "xterm-no-scroll-region|xterm without a scroll region,\n\tcsr@, use=xterm-256color,\n"},
    // No second screen.
    {"Vt100", "vt100", nullptr},
};

struct Picture {
    std::vector<term_harness::CellView> cells;  // the top-left 80 x 25, row by row
    term_harness::Position cursor;
    std::string text;  // for failure messages
};

bool SameCell(const term_harness::CellView& a, const term_harness::CellView& b)
{
    return a.character == b.character && a.foreground == b.foreground && a.background == b.background &&
           a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse;
}

class LargeWindowTest : public ProgramTest, public ::testing::WithParamInterface<PictureCase> {
protected:
    // The first run's question for the receiver type, answered wrongly
    // `WrongModels` times, one answer drawn before the next, in a window of
    // the given size. Checks that nothing shows outside the top-left 80 x 25.
    Picture PictureAfterWrongModels(int columns, int rows)
    {
        directory.WriteFile("@MONITOR.DAT", "C");
        term_harness::LaunchOptions options;
        options.program = RTTYOFF_BINARY;
        options.environment = Environment("/dev/rttyoff-test-no-com1");
        options.environment[0] = std::string("TERM=") + GetParam().terminalType;
        if (GetParam().description != nullptr)
            options.environment.push_back("TERMINFO=" + (types_.Path() / "terminfo").string());
        options.workingDirectory = directory.Path().string();
        options.columns = columns;
        options.rows = rows;
        term_harness::TerminalSession session(options);
        EXPECT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText();
        Answer(session, "0");
        for (int answer = 1; answer <= WrongModels; ++answer) {
            Answer(session, std::to_string(answer));
            const int questionRow = std::min(12 + answer, ScreenRowCount);
            const bool asked = session.WaitFor([&] {
                return session.Cursor() == term_harness::Position{34, questionRow} &&
                       session.RowText(questionRow) == ModelQuestion &&
                       session.RowText(questionRow - 1) == ModelQuestion + std::to_string(answer) &&
                       BlockedInSystemCall(session.ProcessId()) == SYS_ppoll;
            });
            EXPECT_TRUE(asked) << "after answer " << answer << "\n" << session.ScreenText();
            if (!asked)
                return {};
        }
        session.Pump();
        Picture picture;
        for (int row = 1; row <= ScreenRowCount; ++row) {
            for (int column = 1; column <= ScreenColumnCount; ++column)
                picture.cells.push_back(session.Cell(column, row));
        }
        for (int row = 1; row <= rows; ++row) {
            for (int column = row <= ScreenRowCount ? ScreenColumnCount + 1 : 1; column <= columns; ++column) {
                EXPECT_EQ(session.Cell(column, row).character, U' ') << "outside the screen at " << column << ","
                                                                     << row << "\n" << session.ScreenText();
                if (session.Cell(column, row).character != U' ')
                    return {};
            }
        }
        picture.cursor = session.Cursor();
        picture.text = session.ScreenText();
        session.TypeCharacter(U'c', VTERM_MOD_CTRL);
        EXPECT_TRUE(session.WaitForExit().has_value());
        return picture;
    }

    // Compiles the case's own terminal type, if it has one.
    void SetUp() override
    {
        if (GetParam().description == nullptr)
            return;
        types_.WriteFile("type.src", GetParam().description);
        const std::string compile = "tic -x -o '" + (types_.Path() / "terminfo").string() + "' '" +
                                    (types_.Path() / "type.src").string() + "'";
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    }

    static constexpr int ScreenColumnCount = 80;
    static constexpr int ScreenRowCount = 25;

    platform::testing::ScratchDirectory types_;
};

TEST_P(LargeWindowTest, ShowsThePictureAsAWindowOfTheScreensSizeDoes)
{
    const Picture expected = PictureAfterWrongModels(ScreenColumnCount, ScreenRowCount);
    ASSERT_FALSE(HasFailure());
    const Picture large = PictureAfterWrongModels(LargeColumns, LargeRows);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(large.cells.size(), expected.cells.size());
    for (std::size_t index = 0; index < expected.cells.size(); ++index) {
        const int column = static_cast<int>(index % ScreenColumnCount) + 1;
        const int row = static_cast<int>(index / ScreenColumnCount) + 1;
        ASSERT_TRUE(SameCell(large.cells[index], expected.cells[index]))
            << "cell " << column << "," << row << "\nexpected:\n" << expected.text << "shown:\n" << large.text;
    }
    EXPECT_EQ(large.cursor, expected.cursor);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LargeWindowTest, ::testing::ValuesIn(PictureTerminals), CaseName<PictureCase>);

}  // namespace
}  // namespace e2e

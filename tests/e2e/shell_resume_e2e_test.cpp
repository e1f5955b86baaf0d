// Where the shell carries on once a run has ended: the terminal shows the
// last picture as it was drawn, and what the shell prints next lands where
// the program's cursor stood, or right below the picture's last text.

#include <algorithm>
#include <utility>
#include <vector>

#include "testing/exit_state_checks.h"

namespace e2e {
namespace {

constexpr const char* ShellPrompt = "shell$ ";

enum class Run {
    Configured,   // a station in demonstration mode: the closing line and the end
    PortMissing,  // port 1 wired to nothing: "Com port failure"
    EscAtAPrompt, // a first run left at its first question
};

struct ResumeCase {
    const char* name;
    Run run;
    const char* before;  // what the shell printed before starting the program
    const char* after;   // what it prints once the program has ended
    int rows;            // the window's, 80 columns wide
    // The rows that show anything (all others are blank, unless only these
    // are checked) and where the cursor waits in the end.
    std::vector<std::pair<int, std::string>> shown;
    bool othersBlank;
    term_harness::Position cursor;
};

void PrintTo(const ResumeCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string Prompt = "shell$";

const ResumeCase Resumes[] = {
    // On the row below the closing line, where the program's cursor stood.
    {"NormalEnd", Run::Configured, "", ShellPrompt, 25, {{5, Disabled}, {6, Prompt}}, true, {8, 6}},
    {"AfterEarlierOutput", Run::Configured, "earlier one\\nearlier two\\n", ShellPrompt, 25,
     {{1, "earlier one"}, {2, "earlier two"}, {7, Disabled}, {8, Prompt}}, true, {8, 8}},
    {"ComPortFailure", Run::PortMissing, "", ShellPrompt, 25, {{1, PortFailure}, {2, Prompt}}, true, {8, 2}},
    // The cursor stands right of the field, on a row with text: the shell
    // carries on below it, not over it.
    {"EscAtAPrompt", Run::EscAtAPrompt, "", ShellPrompt, 25,
     {{1, HeadingText},
      {2, "about your system and Config.dat will be created for you..."},
      {11, PortPrompt},
      {12, Prompt}},
     true, {8, 12}},
    // Taller than the screen: the shell scrolls the whole window again.
    {"TallWindow", Run::Configured, "", "$(seq 1 200)\\nshell$ ", 150, {{149, "200"}, {150, Prompt}}, false,
     {8, 150}},
};

class ShellResumeTest : public ExitStateTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ShellResumeTest, TheShellCarriesOnWhereTheProgramLeftTheCursor)
{
    const ResumeCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    if (c.run == Run::Configured)
        directory.WriteFile("CONFIG.DAT", SettingsRecord(0, 535));
    else if (c.run == Run::PortMissing)
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 525));

    term_harness::LaunchOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::string("printf '") + c.before + "'; \"$@\"; printf \"" + c.after + "\"", "sh"};
    for (const std::string& word : term_harness::Launcher())  // a memory checker, say, on the program
        options.arguments.push_back(word);
    options.arguments.push_back(RTTYOFF_BINARY);
    options.environment = Environment("/dev/rttyoff-test-no-com1");
    options.environment.push_back("PATH=/usr/bin:/bin");
    options.workingDirectory = directory.Path().string();
    options.rows = c.rows;
    term_harness::TerminalSession session(options);
    if (c.run == Run::EscAtAPrompt) {
        ASSERT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText();
        session.PressKey(VTERM_KEY_ESCAPE);
    }
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << session.ScreenText();
    EXPECT_EQ(status->code, 0) << session.StandardError();
    EXPECT_TRUE(session.WaitFor([&] { return session.Cursor() == c.cursor; })) << session.ScreenText();

    for (const auto& [row, text] : c.shown)
        EXPECT_EQ(session.RowText(row), text) << "row " << row << "\n" << session.ScreenText();
    if (c.othersBlank) {
        for (int row = 1; row <= c.rows; ++row) {
            const bool listed = std::any_of(c.shown.begin(), c.shown.end(), [&](const auto& s) { return s.first == row; });
            if (!listed) {
                EXPECT_EQ(session.RowText(row), "") << "row " << row << "\n" << session.ScreenText();
            }
        }
    }
    EXPECT_FALSE(session.AlternateScreen());
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session.Modes())) << "the terminal's modes";
}

std::string ResumeCaseName(const ::testing::TestParamInfo<ResumeCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ends, ShellResumeTest, ::testing::ValuesIn(Resumes), ResumeCaseName);

}  // namespace
}  // namespace e2e

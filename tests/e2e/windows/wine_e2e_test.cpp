// rttyoff.exe under Wine as a Windows user meets it: the command line, and
// a first run in Wine's console that asks the questions and writes the files.

#include "tests/e2e/windows/wine_fixture.h"
#include "testing/settings_record.h"

namespace wine_e2e {
namespace {

using e2e::TerminalColor;

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* output;  // what standard output begins with
    const char* error;   // what standard error holds
};

std::ostream& operator<<(std::ostream& out, const CommandCase& command)
{
    return out << command.name;
}

class WineCommandLineTest : public WineTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WineCommandLineTest, AnswersAsOnLinux)
{
    const CommandCase& command = GetParam();
    const PlainRun run = RunProgram(command.arguments);
    EXPECT_EQ(run.status, command.status) << run.error;
    EXPECT_EQ(run.output.substr(0, std::string_view(command.output).size()), command.output) << run.output;
    EXPECT_NE(run.error.find(command.error), std::string::npos) << run.error;
    EXPECT_TRUE(directory.Entries().empty()) << "an answer opens no file";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WineCommandLineTest,
    ::testing::Values(CommandCase{"version", {"--version"}, 0, "rttyoff " RTTYOFF_VERSION "\r\n", ""},
                      // Windows-style, as well as --help.
                      CommandCase{"windows_help", {"/?"}, 0, "Usage: rttyoff [OPTION]...", ""},
                      CommandCase{"bad_option", {"--loud"}, 2, "", "unrecognized option '--loud'"},
                      CommandCase{"bad_setup_value", {"--setup", "--port", "5", "--model", "535", "--gmt-hour", "1"},
                                  2, "", "--port 5: the port is 0"}),
    [](const ::testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.name); });

// Windows' own names for the ports, never a POSIX device: a path such as
// /dev/ttyS0 reaches the machine's own port through Wine's drive Z:.
TEST_F(WineTest, TheHelpShowsCom1AndCom2WiredToTheWindowsPortsByDefault)
{
    const PlainRun run = RunProgram({"--help"});
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_NE(run.output.find("  COM1  COM1 (default): "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  COM2  COM2 (default): "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("/dev/"), std::string::npos) << run.output;
    // The network ports are not in this build, and the help says so.
    EXPECT_NE(run.output.find("ports on the network (rfc2217://, socket://) are not\r\n"), std::string::npos)
        << run.output;
}

// A port on the network, named as on Linux: the usage and a run both say
// this build has none, rather than that there is no such port.
TEST_F(WineTest, ANetworkPortIsNamedAsNotInThisBuild)
{
    const std::string url = "rfc2217://127.0.0.1:2217";
    const std::string reason = "this build has no network ports (rfc2217://, socket://)";
    PlainRun run = RunProgram({"--help", "--com1", url});
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_NE(run.output.find("  COM1  " + url + " (--com1): " + reason + "\r\n"), std::string::npos) << run.output;
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", std::string("\x01\x17\x02\x00\x00", 5));
    run = RunProgram({"--com1", url});
    EXPECT_EQ(run.status, 1) << run.error;
    EXPECT_NE(run.error.find("rttyoff: COM1: " + url + ": " + reason), std::string::npos) << run.error;
}

// The station set up without the interview, then shown, as on Linux: the
// files through the Windows file layer, both or neither.
TEST_F(WineTest, TheStationIsSetUpAndShownWithoutTheInterview)
{
    PlainRun run = RunProgram({"--setup", "--port", "1", "--model", "525", "--gmt-hour", "12", "--kiwa", "--colour"});
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(directory.Entries(), (std::vector<std::string>{"@MONITOR.DAT", "CONFIG.DAT"}));
    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), std::string("\x01\x0D\x02\x01", 4));
    run = RunProgram({"--show"});
    EXPECT_EQ(run.status, 0) << run.error;
    for (const char* line : {"  port          1 on COM1: COM1 (default): ", "  receiver      model 525: 1200 baud 8N1",
                             "  KIWA MAP      fitted", "  screen        colour (@MONITOR.DAT: 43)"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << " missing from\n" << run.output;

    // Where the screen's file cannot be written, the settings are not either.
    platform::testing::ScratchDirectory fresh;
    fresh.MakeDirectory("@MONITOR.DAT");
    std::vector<std::string> command = Wine;
    command.push_back(RTTYOFF_WINDOWS_PROGRAM);
    for (const char* word : {"--setup", "--port", "1", "--model", "535", "--gmt-hour", "12", "--mono"})
        command.push_back(word);
    run = RunPlain(command, WineEnvironment(), fresh.Path().string());
    EXPECT_EQ(run.status, 1) << run.error;
    EXPECT_NE(run.error.find("neither file was written"), std::string::npos) << run.error;
    EXPECT_EQ(fresh.Entries(), std::vector<std::string>{"@MONITOR.DAT"});
}

TEST_F(WineTest, AFirstRunInTheConsoleAsksAndWritesBothFiles)
{
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(1, e2e::MonitorQuestion, WineTimeout)) << session->ScreenText();
    session->TypeText("c");
    ASSERT_TRUE(session->WaitForText(1, e2e::HeadingText, WineTimeout)) << session->ScreenText();
    // Colours as the PC's attribute gives them: light green, then the
    // active field yellow on blue.
    EXPECT_EQ(session->Cell(1, 1).foreground, TerminalColor(10));
    ASSERT_TRUE(session->WaitForText(11, e2e::PortPrompt + e2e::EmptyField, WineTimeout)) << session->ScreenText();
    EXPECT_EQ(session->Cell(70, 11).foreground, TerminalColor(14));
    EXPECT_EQ(session->Cell(70, 11).background, TerminalColor(1));
    // A key the field editor knows, and Esc's neighbours: Backspace takes
    // back a digit typed wrong.
    session->TypeText("7");
    session->PressKey(VTERM_KEY_BACKSPACE);
    session->TypeText("0");
    session->PressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session->WaitForText(12, e2e::ModelQuestion, WineTimeout)) << session->ScreenText();
    session->TypeText("535");
    session->PressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session->WaitForText(18, e2e::HourPrompt + e2e::EmptyField, WineTimeout)) << session->ScreenText();
    const int before = e2e::UtcHour();
    session->TypeText("16");
    session->PressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session->WaitForText(5, e2e::Disabled, WineTimeout)) << session->ScreenText();
    const auto status = session->WaitForExit(WineTimeout);
    const int after = e2e::UtcHour();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);

    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
    const std::string stored = directory.ReadFile("CONFIG.DAT");
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored.substr(0, 4), platform::testing::SettingsRecord(0, 535).substr(0, 4))
        << "port 0, model 535, no MAP unit";
    const auto offset = static_cast<std::int8_t>(stored[4]);
    EXPECT_TRUE(offset == 16 - before || offset == 16 - after) << int{offset};
    // Only the two files: nothing staged is left behind.
    EXPECT_EQ(directory.Entries(), (std::vector<std::string>{"@MONITOR.DAT", "CONFIG.DAT"}));
}

}  // namespace
}  // namespace wine_e2e

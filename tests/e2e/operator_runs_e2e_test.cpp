// The real program as an operator meets it: in a terminal, with its files in
// the working directory and a pretend receiver on a pseudo-terminal as COM1.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "testing/e2e_fixture.h"
#include "testing/receiver_commands.h"
#include "testing/settings_record.h"
#include "tools/term_harness/launcher.h"

namespace e2e {
namespace {


// Runs the built program as an operator or a script would and checks what it leaves behind: the
// screen, the exit code, standard error, the files in the working directory and the bytes on the
// serial line. Files written before the start decide which questions come up, since a stored
// @MONITOR.DAT or CONFIG.DAT takes the place of its answers. In the terminal tests a prompt is
// waited for before it is answered, and the program's end before the closing screen is judged. The
// last two tests use pipes instead of a terminal, through a fork and exec of their own.
constexpr const char* Heading1 = "System could not find Config.dat file.  Please answer these questions";
constexpr const char* MapQuestion = "Do you have a KIWA MAP unit? (y=yes):";
constexpr const char* Gmt1 = "Now we will adjust the time offset so time is referenced to GMT.";
constexpr const char* Gmt2 = "Enter the hour only (not minutes) in GMT (eg if GMT = 16:47, enter 16.";

using platform::testing::Model525Commands;
using platform::testing::Model535Commands;
using platform::testing::ReceiverCommands;
using platform::testing::SettingsRecord;

class RttyoffTest : public ProgramTest {
protected:
    // Call this after the program has ended. Rows below 5 are not looked at here;
    // ConfiguredRunTest, where no question was asked, checks rows 6 to 25 itself.
    static void ExpectClosingScreen(term_harness::TerminalSession& session)
    {
        ExpectRow(session, 5, Disabled);
        for (int row = 1; row <= 4; ++row)
            ExpectRow(session, row, "");
        // The closing line has to stand on the ordinary screen, where it stays for the operator
        // once the program has gone.
        EXPECT_FALSE(session.AlternateScreen());
        EXPECT_TRUE(session.CursorVisible());
    }

    // Answers the interview up to the hour; returns the hours seen around the answer.
    std::pair<int, int> AnswerInterview(term_harness::TerminalSession& session, std::string_view port,
                                        std::string_view model, std::string_view mapUnit, std::string_view hour)
    {
        // These checks are EXPECT and not ASSERT because the method returns a value, and a fatal
        // assertion can only be used in a function returning void.
        EXPECT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText();
        Answer(session, port);
        EXPECT_TRUE(session.WaitForText(12, ModelQuestion)) << session.ScreenText();
        Answer(session, model);
        // An empty mapUnit means that the question must not be waited for: the 535 goes straight
        // from the model to the hour.
        if (!mapUnit.empty()) {
            EXPECT_TRUE(session.WaitForText(13, MapQuestion)) << session.ScreenText();
            Answer(session, mapUnit);
        }
        EXPECT_TRUE(session.WaitForText(18, HourPrompt + EmptyField)) << session.ScreenText();
        // The hour is read on both sides of the answer because the clock may pass a full hour in
        // between. ExpectConfig takes either value.
        const int before = UtcHour();
        Answer(session, hour);
        return {before, UtcHour()};
    }

    // The stored offset is the hour answered minus the UTC hour, with no wrap around midnight. An
    // answer of 16 with hours {14, 15} accepts an offset of 2 or 1, and an answer of 3 at 22 gives
    // -19. The difference of two clock hours lies between -23 and 23, so the cast to eight bits
    // loses nothing.
    void ExpectConfig(const std::pair<int, int>& hours, std::uint8_t port, std::int16_t model, std::uint8_t mapUnit,
                      int gmtHour)
    {
        const std::string stored = directory.ReadFile("CONFIG.DAT");
        const std::string atFirst =
            SettingsRecord(port, model, mapUnit, static_cast<std::int8_t>(gmtHour - hours.first));
        const std::string atSecond =
            SettingsRecord(port, model, mapUnit, static_cast<std::int8_t>(gmtHour - hours.second));
        // The whole record is compared, so a wrong port, model or map unit fails here just as a
        // wrong offset does.
        EXPECT_TRUE(stored == atFirst || stored == atSecond);
    }
};

TEST_F(RttyoffTest, FirstRunForModel535InColorThenASecondRunThatAsksNothing)
{
    {
        Receiver receiver;
        auto session = Start(receiver.DeviceName());
        ASSERT_TRUE(session->WaitForText(1, MonitorQuestion)) << session->ScreenText();
        // Asked under the monochrome scheme: light green is white there.
        EXPECT_EQ(session->Cell(1, 1).foreground, TerminalColor(15));
        session->TypeText("c");
        ASSERT_TRUE(session->WaitForText(1, Heading1)) << session->ScreenText();
        EXPECT_EQ(session->Cell(1, 1).foreground, TerminalColor(10));
        // The active field: yellow on blue.
        ASSERT_TRUE(session->WaitForText(11, PortPrompt + EmptyField));
        // Cell takes the column first: this is column 70 of row 11, a position inside the empty
        // field.
        EXPECT_EQ(session->Cell(70, 11).foreground, TerminalColor(14));
        EXPECT_EQ(session->Cell(70, 11).background, TerminalColor(1));

        const auto hours = AnswerInterview(*session, "1", "535", "", "16");
        // With no MAP question on row 13, the explanation of the hour starts there; for the 525 it
        // starts on row 15.
        ExpectRow(*session, 13, Gmt1);
        ExpectRow(*session, 14, Gmt2);
        const auto status = session->WaitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, 0);
        ExpectClosingScreen(*session);
        // The key typed was a small c, without Enter; the file holds the capital letter and no
        // line end.
        EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
        ExpectConfig(hours, 1, 535, 0, 16);
        ExpectCommandsOnTheLine(receiver, Model535Commands);
        EXPECT_EQ(session->StandardError(), "");
    }
    {
        // The directory still holds both files from the block above, which is why no question
        // comes up. The receiver is a new one, so the bytes checked below belong to this run
        // alone.
        Receiver receiver;
        auto session = Start(receiver.DeviceName());
        const auto status = session->WaitForExit();  // no key is typed
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, 0);
        ExpectClosingScreen(*session);
        ExpectCommandsOnTheLine(receiver, Model535Commands);
    }
}

TEST_F(RttyoffTest, FirstRunForModel525InMonochromeAsksForTheMapUnit)
{
    Receiver receiver;
    auto session = Start(receiver.DeviceName());
    ASSERT_TRUE(session->WaitForText(1, MonitorQuestion));
    session->PressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session->WaitForText(1, Heading1)) << session->ScreenText();
    EXPECT_EQ(session->Cell(1, 1).foreground, TerminalColor(15));
    const auto hours = AnswerInterview(*session, "1", "525", "yes", "3");
    ExpectRow(*session, 13, std::string(MapQuestion) + "yes");
    ExpectRow(*session, 14, "");
    ExpectRow(*session, 15, Gmt1);
    ExpectRow(*session, 16, Gmt2);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    ExpectClosingScreen(*session);
    // Enter counts as an answer to the monitor question and is stored as the carriage return it
    // sends, not as a line feed.
    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "\r");
    // The answer "yes" is stored as a map unit of 1.
    ExpectConfig(hours, 1, 525, 1, 3);
    ExpectCommandsOnTheLine(receiver, Model525Commands);
}

TEST_F(RttyoffTest, WrongPortAndModelAnswersAreAskedAgain)
{
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(1, MonitorQuestion));
    session->PressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session->WaitForText(11, PortPrompt + EmptyField));
    session->TypeText("5");
    // Waiting for the 5 to show makes the next wait meaningful: an empty field seen after this can
    // only be the one asked anew, not the first one before the key was drawn.
    ASSERT_TRUE(session->WaitForText(11, PortPrompt + std::string("[5    ]")));
    session->PressKey(VTERM_KEY_ENTER);
    // The screen is cleared and the question asked anew, with an empty field.
    ASSERT_TRUE(session->WaitFor([&] { return session->RowText(11) == PortPrompt + EmptyField; }));
    ExpectRow(*session, 1, Heading1);
    Answer(*session, "0");
    ASSERT_TRUE(session->WaitForText(12, ModelQuestion));
    Answer(*session, "0525");
    // A refused model does not clear the screen as a refused port does. The question comes again
    // one row lower, and row 12 keeps the refused answer, here a 525 with a zero in front.
    ASSERT_TRUE(session->WaitForText(13, ModelQuestion)) << session->ScreenText();
    ExpectRow(*session, 12, std::string(ModelQuestion) + "0525");
    Answer(*session, "535");
    ASSERT_TRUE(session->WaitForText(18, HourPrompt + EmptyField)) << session->ScreenText();
    session->PressKey(VTERM_KEY_ESCAPE);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    // Esc at the last prompt drops the port and model already given: CONFIG.DAT does not exist,
    // while the monitor answer has been stored.
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{"@MONITOR.DAT"});
}

// The hour prompt takes an hour of the clock and nothing else, asking
// again as the port prompt does: a '-' that Insert pushed along ("1-6")
// brings the field back as it is, and 99 an empty one. Once stored as
// offsets F4 and +83.
TEST_F(RttyoffTest, TheHourPromptTakesOnlyAnHourOfTheClock)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(11, PortPrompt + EmptyField)) << session->ScreenText();
    Answer(*session, "0");
    ASSERT_TRUE(session->WaitForText(12, ModelQuestion)) << session->ScreenText();
    Answer(*session, "535");
    ASSERT_TRUE(session->WaitForText(18, HourPrompt + EmptyField)) << session->ScreenText();
    // The keys build the field step by step: "-", then Home and Insert so that the 1 goes in
    // front, giving "1-", then End and 6, giving "1-6".
    session->TypeText("-");
    session->PressKey(VTERM_KEY_HOME);
    session->PressKey(VTERM_KEY_INS);
    session->TypeText("1");
    session->PressKey(VTERM_KEY_END);
    session->TypeText("6");
    ASSERT_TRUE(session->WaitForText(18, HourPrompt + std::string("[1-6  ]"))) << session->ScreenText();
    session->PressKey(VTERM_KEY_ENTER);
    // Sent back as it is, the cursor on its first position.
    ASSERT_TRUE(session->WaitFor([&] {
        // The text is the same before and after Enter, so the cursor's return to the start of the
        // field is the only sign that the answer was refused.
        return session->RowText(18) == HourPrompt + std::string("[1-6  ]") && session->Cursor().column == 31;
    })) << session->ScreenText();
    // From the first position, three deletions take out "1", "-" and "6", so the 99 goes into an
    // empty field.
    session->PressKey(VTERM_KEY_DEL);
    session->PressKey(VTERM_KEY_DEL);
    session->PressKey(VTERM_KEY_DEL);
    session->TypeText("99");
    session->PressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session->WaitForText(18, HourPrompt + EmptyField)) << session->ScreenText();
    const int before = UtcHour();
    Answer(*session, "16");
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value()) << session->ScreenText();
    EXPECT_EQ(status->code, 0);
    ExpectConfig({before, UtcHour()}, 0, 535, 0, 16);
}

TEST_F(RttyoffTest, EscAtThePortPromptEndsWithoutWritingTheSettings)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(11, PortPrompt + EmptyField));
    session->TypeText("2");
    session->PressKey(VTERM_KEY_ESCAPE);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    // The 2 was typed but never confirmed, and nothing of it is stored. Esc is an ordinary way out
    // with code 0, unlike Ctrl-C with 255.
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{"@MONITOR.DAT"});
    EXPECT_FALSE(session->AlternateScreen());
}

TEST_F(RttyoffTest, CtrlCAtAPromptEndsWith255AndRestoresTheTerminal)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(11, PortPrompt + EmptyField));
    session->TypeCharacter(U'c', VTERM_MOD_CTRL);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 255);
    // The modes are read after the program has ended, so they show what it left to the next user
    // of the terminal: line editing, echo and signal keys must be on.
    const termios modes = session->Modes();
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_NE(modes.c_lflag & ISIG, 0u);
    EXPECT_TRUE(session->CursorVisible());
    EXPECT_FALSE(session->AlternateScreen());
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{"@MONITOR.DAT"});
}

TEST_F(RttyoffTest, CtrlCDuringThePauseEndsWith255AndClosesThePort)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 535));
    Receiver receiver;
    auto session = Start(receiver.DeviceName());
    // The break must fall into the pause. Typed any sooner, it could cut off the first commands,
    // and the comparison of the bytes below would fail.
    ASSERT_TRUE(session->WaitFor([&] { return receiver.BytesSoFar() >= Model535Commands.beforePause; }));
    session->TypeCharacter(U'c', VTERM_MOD_CTRL);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 255);
    ASSERT_TRUE(receiver.WaitForClose());
    // The bytes are compared after the port has closed, so that a late one would show: exactly
    // those before the pause, and nothing of the command after it.
    EXPECT_EQ(receiver.Bytes(), Model535Commands.BeforePause());
    // The last settings seen on the line are no longer raw, so the program put the port's modes
    // back on its way out.
    EXPECT_FALSE(receiver.Simulator().Settings().back().raw);
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), SettingsRecord(1, 535));
}

TEST_F(RttyoffTest, AReadOnlySettingsFileIsRefusedUntilEsc)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    // The record itself is a good one, so the file's mode alone brings up the error.
    directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 535), 0444);
    auto session = Start();
    const std::string error = "Error #   5 File access denied";
    ASSERT_TRUE(session->WaitForText(2, error)) << session->ScreenText();
    ExpectRow(*session, 4, "Type <SPACE> to continue <ESC> to cancel command");
    session->TypeText(" ");
    // Each further try writes its message four rows lower, at 2, 6 and 10, and the row tells a new
    // error from the one before. Any key but Esc tries again here, as the x below shows.
    ASSERT_TRUE(session->WaitForText(6, error)) << session->ScreenText();
    session->TypeText("x");
    ASSERT_TRUE(session->WaitForText(10, error)) << session->ScreenText();
    session->PressKey(VTERM_KEY_ESCAPE);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 1);
    ExpectRow(*session, 13, "Station settings could not be loaded from CONFIG.DAT");
}

TEST_F(RttyoffTest, AThreeByteSettingsFileShowsADiskErrorAndThenRuns)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    // The three bytes are the start of a good record. After the error is acknowledged, the run
    // must still reach COM1 and send the 535's commands.
    directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 535).substr(0, 3));
    Receiver receiver;
    auto session = Start(receiver.DeviceName());
    ASSERT_TRUE(session->WaitForText(2, "Error # 100 Disk Error")) << session->ScreenText();
    session->TypeText(" ");
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    ExpectClosingScreen(*session);
    ExpectCommandsOnTheLine(receiver, Model535Commands);
}

// A configured station: nothing is asked, and the run goes straight to the
// port its settings name, which is wired as each case has it.
enum class Com1 { Missing, Receiver, ChatteringReceiver, HeldReceiver };

// The exit code and sent are separate because they do not follow from each other: the
// demonstration run ends with 0 and sends nothing.
struct ConfiguredRunCase {
    const char* name;
    std::uint8_t port;
    const ReceiverCommands* model;
    Com1 com1;
    int exitCode;
    bool sent;                  // the receiver gets the commands; otherwise "Com port failure"
    const char* standardError;  // "{device}" stands for the receiver's device
};

// GoogleTest finds this by the argument's type and prints the name in its messages, instead of the
// bytes of the struct.
void PrintTo(const ConfiguredRunCase& c, std::ostream* out)
{
    *out << c.name;
}

// The first two rows differ only in the port: with the same missing device, port 0 ends with 0
// because no port is needed, and port 1 ends with 1.
const ConfiguredRunCase ConfiguredRuns[] = {
    {"DemonstrationModeShowsOnlyTheClosingLine", 0, &Model535Commands, Com1::Missing, 0, false,
     "rttyoff: demonstration run (port 0): nothing was sent\n"},
    {"AMissingDeviceGivesComPortFailureAndSaysWhy", 1, &Model535Commands, Com1::Missing, 1, false,
     "rttyoff: COM1: /dev/rttyoff-test-no-com1: no such device\n"},
    {"ADeviceHeldByAnotherProgramCountsAsAbsent", 1, &Model525Commands, Com1::HeldReceiver, 1, false,
     "rttyoff: COM1: {device}: in use by another program\n"},
    {"AReceiverThatTalksAllTheTimeDoesNotDisturbTheRun", 1, &Model535Commands, Com1::ChatteringReceiver, 0, true,
     ""},
    // COM2 is wired to a device that does not exist.
    {"Port2WithoutACom2DeviceUsesCom1AndSaysSo", 2, &Model525Commands, Com1::Receiver, 0, true,
     "rttyoff: port 2 uses COM1: COM2's device /dev/rttyoff-test-no-com2 is missing\n"},
};

class ConfiguredRunTest : public RttyoffTest, public ::testing::WithParamInterface<ConfiguredRunCase> {};

TEST_P(ConfiguredRunTest, EndsAsItsWiringHasIt)
{
    const ConfiguredRunCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", SettingsRecord(c.port, c.model->model));
    Receiver receiver(c.com1 == Com1::ChatteringReceiver);
    int holder = -1;
    if (c.com1 == Com1::HeldReceiver) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's own controlling terminal,
        // and O_NONBLOCK keeps the open from waiting for a carrier.
        holder = open(receiver.DeviceName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(holder, 0);
        // The lock lasts as long as this descriptor is open, so it is closed only after the
        // program has ended.
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    auto session = c.com1 == Com1::Missing ? Start() : Start(receiver.DeviceName());
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, c.exitCode);
    if (c.exitCode == 0) {
        ExpectClosingScreen(*session);
        for (int row = 6; row <= 25; ++row)
            ExpectRow(*session, row, "");
    } else {
        ExpectRow(*session, 1, PortFailure);
    }
    std::string standardError = c.standardError;
    // The device's name is known only at run time, so the table holds a mark for it, replaced here
    // where a case has one.
    if (const auto device = standardError.find("{device}"); device != std::string::npos)
        standardError.replace(device, std::string_view("{device}").size(), receiver.DeviceName());
    EXPECT_EQ(session->StandardError(), standardError);
    if (holder != -1)
        close(holder);
    if (c.sent) {
        ExpectCommandsOnTheLine(receiver, *c.model);
    } else {
        // There may have been no open of the port at all, so there is no close to wait for as in
        // the other branch.
        receiver.Stop();
        EXPECT_TRUE(receiver.Bytes().empty());
    }
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Wirings, ConfiguredRunTest, ::testing::ValuesIn(ConfiguredRuns),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Runs the binary with pipes for its standard streams: as from cron or a service.
struct PlainRun {
    // Stays -1 when the pipes or the input fail, and is -1 as well when a signal ended the
    // program. A real exit code is 0 to 255, so the two cannot be confused.
    int code = -1;
    std::string output;
    std::string error;
};

// The input goes in whole before any output is read, and standard output is read to its end before
// standard error. That suits the short scripts and messages of these tests.
PlainRun RunWithPipes(const std::string& workingDirectory, const std::vector<std::string>& environment,
                      const std::string& input)
{
    // Built before the fork: the child only execs. A test launcher (a memory
    // checker) goes in front of the program.
    const term_harness::ExecPlan plan = term_harness::MakeExecPlan(RTTYOFF_BINARY, {}, environment);

    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The copies on 0, 1 and 2 are enough. Were the write end of the input left open here, the
        // program would hold its own standard input open and never see it end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // The codes 126 and 127 tell a failed chdir and a failed exec apart from the program's
        // own. _exit leaves without flushing buffers or running exit handlers inherited from the
        // test process.
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        execve(plan.argv[0], plan.argv.data(), plan.envp.data());
        _exit(127);
    }
    // The parent must give up its copies of the child's ends: with a write end still open here,
    // the reads below would never reach the end of the output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return {};
    // Ends the program's standard input once the script is used up; with an empty script it ends
    // at once.
    close(in[1]);
    PlainRun run;
    char buffer[4096];
    for (ssize_t count; (count = read(out[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(count));
    for (ssize_t count; (count = read(err[0], buffer, sizeof buffer)) > 0;)
        run.error.append(buffer, static_cast<std::size_t>(count));
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(RttyoffTest, WithoutATerminalAScriptCanAnswerAndTheFinalScreenIsPrinted)
{
    const auto environment = Environment("/dev/rttyoff-test-no-com1");
    const int hour = UtcHour();
    // Read in order, c answers the monitor question with no line end, 0 is the port, 535 the model
    // and 16 the hour. There is no answer for a MAP unit because the 535 is not asked for one.
    const PlainRun first = RunWithPipes(directory.Path().string(), environment, "c0\n535\n16\n");
    EXPECT_EQ(first.code, 0) << first.error;
    EXPECT_EQ(first.output, std::string(Disabled) + "\n");
    EXPECT_EQ(first.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
    ExpectConfig({hour, UtcHour()}, 0, 535, 0, 16);

    // Both files exist by now, so the empty input does no harm: no key is waited for.
    const PlainRun second = RunWithPipes(directory.Path().string(), environment, "");
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.output, std::string(Disabled) + "\n");
}

TEST_F(RttyoffTest, WithoutATerminalAnEndedInputEndsLikeCtrlBreak)
{
    const PlainRun run = RunWithPipes(directory.Path().string(), Environment("/dev/null"), "");
    EXPECT_EQ(run.code, 255);
    // The directory is empty, so the run stops at its first question. The screen as it stood is
    // still printed, and the reason goes to standard error.
    EXPECT_EQ(run.output, std::string(MonitorQuestion) + "\n");
    EXPECT_EQ(run.error, "rttyoff: standard input ended while the program was waiting for a key\n");
}

}  // namespace
}  // namespace e2e

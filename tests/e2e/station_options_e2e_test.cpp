// The options that look at and set up the station, and say what a run did:
// --show, --setup, -C and -v, on the real binary with its files in scratch
// directories and a pretend receiver on a pseudo-terminal as COM1. What
// --show and --setup may touch is watched through inotify.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "testing/directory_watch.h"
#include "testing/exit_state_checks.h"
#include "testing/plain_process.h"

namespace e2e {
namespace {

using platform::testing::ScratchDirectory;

// A path with no device behind it, for runs that must not reach a serial line. Its text is also
// spelled out in the ComPortFailure row of VerboseCases, so the two change together.
constexpr const char* MissingCom1 = "/dev/rttyoff-test-no-com1";
constexpr const char* MissingCom2 = "/dev/rttyoff-test-no-com2";
// The exit code for a command line that cannot be used. A station that cannot be read or written
// gives 1 instead.
constexpr int BadValue = 2;

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& parameter)
{
    return parameter.param.name;
}

// Replaces each mark wherever it occurs, working on its own copy of the text. A value must not
// contain its own mark, because the search would then find it again without end.
std::string Substitute(std::string text, const std::map<std::string, std::string>& marks)
{
    for (const auto& [mark, value] : marks) {
        // The search starts from the beginning after each replacement, so a mark that occurs
        // twice, as {receiver} does in several ShowCases rows, is replaced in both places.
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    }
    return text;
}

// What one finished run left behind. The code stays -1 when the program did not start or gave no
// exit code; no test expects -1, so such a run fails on its code.
struct PlainResult {
    int code = -1;
    std::string output;
    std::string error;
};

class StationOptionsTest : public ProgramTest {
protected:
    // The program with `arguments` in `where` (the station's directory by
    // default), its standard streams pipes, COM1 wired to `com1`.
    PlainResult RunPlain(const std::vector<std::string>& arguments, const std::string& com1 = MissingCom1,
                         const std::string& where = {}, const std::string& input = {}) const
    {
        PlainLaunch launch;
        launch.arguments = arguments;
        launch.environment = Environment(com1);
        // An empty string stands for the station's directory, which lets a caller pass {} here and
        // still give the input after it.
        launch.workingDirectory = where.empty() ? directory.Path().string() : where;
        launch.inputBytes = input;
        PlainProcess program(launch);
        PlainResult result;
        // Returns the untouched result, whose code of -1 then fails the caller's check.
        if (!program.Started())
            return result;
        // The exit is awaited before the streams are collected, so the texts are those of a
        // finished run.
        const auto code = program.WaitForExit();
        result.code = code.value_or(-1);
        result.output = program.Output();
        result.error = program.Error();
        return result;
    }

    // Every file of the directory with its bytes.
    static std::map<std::string, std::string> Files(const ScratchDirectory& where)
    {
        // Keyed and sorted by name, so two directories compare equal whatever order their entries
        // come in, and an added or lost file shows as a difference.
        std::map<std::string, std::string> files;
        for (const std::string& entry : where.Entries()) {
            // is_regular_file follows links, so CONFIG.DAT linked to /dev/null counts as no file.
            // It gets a fixed text and is not read.
            if (std::filesystem::is_regular_file(where.Path() / entry))
                files[entry] = where.ReadFile(entry);
            else
                files[entry] = "(not a file)";
        }
        return files;
    }
};

// --- --show -------------------------------------------------------------------

struct ShowCase {
    const char* name;
    std::map<std::string, std::string> files;  // the station as it stands
    bool readOnly;                            // CONFIG.DAT without write bits
    std::vector<std::string> options;         // besides --show
    // 0 even where a run would refuse the COM port or the record lacks its last byte; 1 where the
    // model is unknown or the settings are missing, read-only or too short to use.
    int exitCode;
    std::vector<std::string> lines;  // "{dir}" the station's directory, "{receiver}" COM1's device
};

void PrintTo(const ShowCase& c, std::ostream* out)
{
    *out << c.name;
}

// Shared by every row but the one with --flow none, which spells out its own line.
const std::string Flow = "  flow          hard (default): each byte waits for the receiver's CTS";

// The expected bytes are the record as stored: port, model with the low byte first, map unit, GMT
// offset. Port 1 with model 535 (hex 0217) and +5 reads 01 17 02 00 05; an offset of -19 is 256 -
// 19 = 237, hex ED. Cut to four bytes, a record lacks just the offset, which is taken as 0. Cut to
// two, it ends inside the model number and cannot be loaded.
const ShowCase ShowCases[] = {
    {"Model535OnCom1InColour",
     {{"CONFIG.DAT", SettingsRecord(1, 535, 0, 5)}, {"@MONITOR.DAT", "C"}},
     false,
     {},
     0,
     {"Station in {dir}:", "  CONFIG.DAT    01 17 02 00 05",
      "  port          1 on COM1: {receiver} (RTTYOFF_COM1): present",
      "  receiver      model 535: 4800 baud 8N1, a carriage return after each command",
      "  KIWA MAP      not fitted", "  GMT offset    +5 hours (GMT hour minus local hour)",
      "  screen        colour (@MONITOR.DAT: 43)", Flow,
      "A run sends H1 X0, then after half a second H0, on COM1 {receiver}."}},
    // Port 2 on a PC without COM2 goes to COM1, as a run's BIOS has it.
    {"Model525OnPort2WithoutCom2",
     {{"CONFIG.DAT", SettingsRecord(2, 525, 1, -19)}, {"@MONITOR.DAT", "\r"}},
     false,
     {},
     0,
     {"Station in {dir}:", "  CONFIG.DAT    02 0D 02 01 ED",
      "  port          2 on COM1, as COM2's device /dev/rttyoff-test-no-com2 is missing: {receiver} (RTTYOFF_COM1): "
      "present",
      "  receiver      model 525: 1200 baud 8N1, commands without terminator", "  KIWA MAP      fitted",
      "  GMT offset    -19 hours (GMT hour minus local hour)", "  screen        monochrome (@MONITOR.DAT: 0D)", Flow,
      "A run sends H1 X0, then after half a second H0, on COM1 {receiver}."}},
    {"DemonstrationWithTheFlowControlOff",
     {{"CONFIG.DAT", SettingsRecord(0, 535, 0, 0)}, {"@MONITOR.DAT", ""}},
     false,
     {"--flow", "none"},
     0,
     {"Station in {dir}:", "  CONFIG.DAT    00 17 02 00 00", "  port          0: a demonstration run, no port is opened",
      "  receiver      model 535: 4800 baud 8N1, a carriage return after each command",
      "  KIWA MAP      not fitted", "  GMT offset    0 hours (GMT hour minus local hour)",
      "  screen        monochrome (@MONITOR.DAT is empty)",
      "  flow          none (--flow): bytes go without waiting for CTS",
      "A run is a demonstration: the same screen, and nothing is sent."}},
    // The device a run would refuse, and the run's end with it.
    {"ComPortThatIsNoSerialDevice",
     {{"CONFIG.DAT", SettingsRecord(1, 535, 0, 5)}, {"@MONITOR.DAT", "C"}},
     false,
     {"--com1", "/dev/null"},
     0,
     {"Station in {dir}:", "  CONFIG.DAT    01 17 02 00 05",
      "  port          1 on COM1: /dev/null (--com1): not a serial device",
      "  receiver      model 535: 4800 baud 8N1, a carriage return after each command",
      "  KIWA MAP      not fitted", "  GMT offset    +5 hours (GMT hour minus local hour)",
      "  screen        colour (@MONITOR.DAT: 43)", Flow,
      "A run shows \"Com port failure\": COM1's device /dev/null is not a serial device."}},
    {"UnknownModel",
     {{"CONFIG.DAT", SettingsRecord(1, 600, 0, 0)}},
     false,
     {},
     1,
     {"Station in {dir}:", "  CONFIG.DAT    01 58 02 00 00",
      "  port          1 on COM1: {receiver} (RTTYOFF_COM1): present",
      "  receiver      model 600: not a model this program knows", "  KIWA MAP      not fitted",
      "  GMT offset    0 hours (GMT hour minus local hour)",
      "  screen        not chosen yet: a run asks first (@MONITOR.DAT is missing)", Flow,
      "A run ends with \"Receiver model 600 is not known: nothing was sent\"."}},
    {"NoSettingsYet",
     {{"@MONITOR.DAT", "C"}},
     false,
     {},
     1,
     {"Station in {dir}:", "  CONFIG.DAT    missing", "  screen        colour (@MONITOR.DAT: 43)", Flow,
      "A run asks for the station settings first, and writes CONFIG.DAT."}},
    // A run opens the record for writing too, and a read-only one is refused.
    {"ReadOnlySettings",
     {{"CONFIG.DAT", SettingsRecord(1, 535, 0, 0)}, {"@MONITOR.DAT", "C"}},
     true,
     {},
     1,
     {"Station in {dir}:", "  CONFIG.DAT    cannot be used: Error #   5 File access denied",
      "  screen        colour (@MONITOR.DAT: 43)", Flow,
      "A run shows \"Error #   5 File access denied\" until ESC, and sends nothing."}},
    {"FourBytesOfSettings",
     {{"CONFIG.DAT", SettingsRecord(1, 535, 1, 0).substr(0, 4)}, {"@MONITOR.DAT", "C"}},
     false,
     {},
     0,
     {"Station in {dir}:", "  CONFIG.DAT    01 17 02 01 (a run shows Error # 100 Disk Error)",
      "  port          1 on COM1: {receiver} (RTTYOFF_COM1): present",
      "  receiver      model 535: 4800 baud 8N1, a carriage return after each command", "  KIWA MAP      fitted",
      "  GMT offset    not stored (taken as 0)", "  screen        colour (@MONITOR.DAT: 43)", Flow,
      "A run sends H1 X0, then after half a second H0, on COM1 {receiver}."}},
    {"TwoBytesOfSettings",
     {{"CONFIG.DAT", SettingsRecord(1, 535, 0, 0).substr(0, 2)}, {"@MONITOR.DAT", "C"}},
     false,
     {},
     1,
     {"Station in {dir}:", "  CONFIG.DAT    01 17 (a run shows Error # 100 Disk Error)",
      "  screen        colour (@MONITOR.DAT: 43)", Flow,
      "A run ends with \"Station settings could not be loaded from CONFIG.DAT\"."}},
};

// Each row is a station laid out in the scratch directory, then compared with what --show prints
// about it.
class ShowTest : public StationOptionsTest, public ::testing::WithParamInterface<ShowCase> {};

// Read, and only read: no file of the station is created, written or
// opened for writing, and the device is not opened.
TEST_P(ShowTest, SaysWhatARunWouldDoAndTouchesNothing)
{
    const ShowCase& c = GetParam();
    for (const auto& [name, bytes] : c.files)
        directory.WriteFile(name, bytes);
    // The write bits go after the file is written and before the watch starts, so this change is
    // not taken for the program's.
    if (c.readOnly)
        std::filesystem::permissions(directory.Path() / "CONFIG.DAT", std::filesystem::perms(0444));
    // The state to compare with at the end, taken before the program has run.
    const auto before = Files(directory);
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    // Started after the station is laid out, so that what it reports comes from the program.
    DirectoryWatch watch(directory.Path().string());
    ASSERT_TRUE(watch.Watching());

    std::vector<std::string> arguments{"--show"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const PlainResult result = RunPlain(arguments, receiver.DeviceName());
    EXPECT_EQ(result.code, c.exitCode) << result.error;
    // Holds for the rows that end with 1 too: what is wrong with the station is said on standard
    // output.
    EXPECT_EQ(result.error, "");
    std::string expected;
    for (const std::string& line : c.lines)
        expected += line + "\n";
    // The whole output is compared, so the order of the lines counts and an extra line fails.
    // Directory and device names differ from run to run, hence the marks.
    EXPECT_EQ(result.output, Substitute(expected, {{"{dir}", directory.Path().string()},
                                                   {"{receiver}", receiver.DeviceName()}}));

    // A file rewritten with the same bytes, or created and removed again, would leave the two
    // listings equal. The watch shows it.
    EXPECT_EQ(Describe(watch.Changes()), "");
    EXPECT_EQ(Files(directory), before);
    EXPECT_FALSE(side.OpenedSince()) << "the device was opened";
}

INSTANTIATE_TEST_SUITE_P(Stations, ShowTest, ::testing::ValuesIn(ShowCases), CaseName<ShowCase>);

// -C: the station of another directory, as make and git take one; a
// directory that is not there is a bad command line.
TEST_F(StationOptionsTest, TheStationDirectoryIsTheOneGivenWithC)
{
    // Port 0 makes it a demonstration station, so the real run further down needs no device.
    directory.WriteFile("CONFIG.DAT", SettingsRecord(0, 525, 0, 0));
    directory.WriteFile("@MONITOR.DAT", "C");
    // The program starts here, in an empty directory. If -C had no effect it would find no
    // settings, and the checks of the output would fail.
    ScratchDirectory elsewhere;
    // The short option with a separate value and the long one with an equals sign must lead to the
    // same station.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-C", directory.Path().string(), "--show"},
          std::vector<std::string>{"--directory=" + directory.Path().string(), "--show"}}) {
        const PlainResult result = RunPlain(arguments, MissingCom1, elsewhere.Path().string());
        EXPECT_EQ(result.code, 0) << result.error;
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // output begins with the heading.
        EXPECT_EQ(result.output.rfind("Station in " + directory.Path().string() + ":\n", 0), 0u) << result.output;
        EXPECT_NE(result.output.find("  CONFIG.DAT    00 0D 02 00 00\n"), std::string::npos) << result.output;
    }
    // A run there, too, finds its files: nothing is asked.
    PlainResult run = RunPlain({"-C", directory.Path().string()}, MissingCom1, elsewhere.Path().string());
    EXPECT_EQ(run.code, 0) << run.error;
    EXPECT_EQ(run.output, std::string(Disabled) + "\n");
    // The directory the program was started from stays empty: what a run writes does not land
    // there.
    EXPECT_EQ(elsewhere.Entries(), std::vector<std::string>{});

    // Inside the directory just shown to be empty, so the name surely does not exist.
    const std::string missing = (elsewhere.Path() / "no-such-station").string();
    run = RunPlain({"-C", missing, "--show"}, MissingCom1, elsewhere.Path().string());
    EXPECT_EQ(run.code, BadValue);
    // The directory is settled before anything is shown, so --show prints nothing at all.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "rttyoff: cannot change to directory '" + missing + "': No such file or directory\n");
}

// --- --setup ------------------------------------------------------------------

struct Answers {
    const char* name;
    int port;
    int model;
    // Must stay false for a 535: the interview does not ask about the unit there, and --setup
    // refuses --kiwa with that model.
    bool mapUnit;
    // The hour now in GMT, 0 to 23. What gets stored is its difference from the local hour, not
    // this number.
    int gmtHour;
    // False is Enter in the interview and --mono on the command line.
    bool colour;
};

void PrintTo(const Answers& c, std::ostream* out)
{
    *out << c.name;
}

// Between them the rows take both models, both screens, a map unit present and absent, and the
// hours 0 and 23 at the ends of the range.
const Answers AnswerCases[] = {
    {"Port1Model535Colour", 1, 535, false, 16, true},
    {"DemonstrationModel525WithMapUnitMonochrome", 0, 525, true, 3, false},
    {"Port2Model525WithoutMapUnit", 2, 525, false, 0, true},
    {"Port4Model535AtHour23", 4, 535, false, 23, false},
};

// Gives the same answers by two ways, typed into the interview and passed as options, so that the
// test can compare the files each leaves.
class SetupTest : public StationOptionsTest, public ::testing::WithParamInterface<Answers> {
protected:
    // The first run's questions answered in a terminal, in `where`.
    void Interview(const ScratchDirectory& where, const Answers& a)
    {
        term_harness::LaunchOptions options;
        options.program = RTTYOFF_BINARY;
        options.environment = Environment(MissingCom1);
        options.workingDirectory = where.Path().string();
        term_harness::TerminalSession session(options);
        // Each answer waits until its question is on the screen, or it could go to the question
        // before. A failed ASSERT here leaves only this function: the test is marked as failed,
        // but its body goes on.
        ASSERT_TRUE(session.WaitForText(1, MonitorQuestion)) << session.ScreenText();
        session.TypeText(a.colour ? "C" : "\r");
        ASSERT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText();
        Answer(session, std::to_string(a.port));
        ASSERT_TRUE(session.WaitForText(12, ModelQuestion)) << session.ScreenText();
        Answer(session, std::to_string(a.model));
        // The unit is asked about for a 525 only. Waiting for the question with a 535 would fail.
        if (a.model == 525) {
            ASSERT_TRUE(session.WaitForText(13, "Do you have a KIWA MAP unit? (y=yes):")) << session.ScreenText();
            Answer(session, a.mapUnit ? "y" : "n");
        }
        ASSERT_TRUE(session.WaitForText(18, HourPrompt + EmptyField)) << session.ScreenText();
        Answer(session, std::to_string(a.gmtHour));
        // The files are compared after this, so the program must have ended and finished writing
        // them.
        ASSERT_TRUE(session.WaitForExit().has_value()) << session.ScreenText();
    }

    static std::vector<std::string> SetupArguments(const Answers& a)
    {
        // The screen is always given, as --colour or --mono, because the interview always answers
        // that question too.
        std::vector<std::string> arguments{"--setup", "--port", std::to_string(a.port), "--model",
                                           std::to_string(a.model), "--gmt-hour", std::to_string(a.gmtHour),
                                           a.colour ? "--colour" : "--mono"};
        // There is no option for having no unit; leaving --kiwa out says so.
        if (a.mapUnit)
            arguments.push_back("--kiwa");
        return arguments;
    }
};

// The same answers, asked and given on the command line, make the same two
// files, byte for byte; the offset is worked out against the same hour.
TEST_P(SetupTest, WritesTheBytesTheFirstRunsQuestionsWrite)
{
    const Answers& a = GetParam();
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    // Both within one hour of the clock; where the hour turned meanwhile, again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Fresh directories for each attempt. With the files of an earlier one in place the
        // interview would not ask its questions again.
        ScratchDirectory asked;
        ScratchDirectory given;
        // Read before both ways are run and once more after them, so an hour that turned in
        // between is noticed.
        const int hour = UtcHour();
        Interview(asked, a);
        // COM1 is wired to a real pseudo-terminal here, so that opening it would be possible and
        // would be seen below.
        const PlainResult result = RunPlain(SetupArguments(a), receiver.DeviceName(), given.Path().string());
        ASSERT_EQ(result.code, 0) << result.error;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.error, "");
        // The stored offset depends on the clock. For GMT hour 16 it is 5 while the local hour is
        // 11 and 4 once it is 12, so files written on either side of the turn differ rightly.
        if (UtcHour() != hour)
            continue;
        EXPECT_EQ(Files(given), Files(asked));
        // Exactly the two files, with no working file left beside them.
        EXPECT_EQ(given.Entries(), (std::vector<std::string>{"@MONITOR.DAT", "CONFIG.DAT"}));
        EXPECT_FALSE(side.OpenedSince()) << "--setup opened the device";
        // One attempt within a single hour settles the test; the failure below is reached only
        // after three that were not.
        return;
    }
    FAIL() << "the hour turned during every attempt";
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupTest, ::testing::ValuesIn(AnswerCases), CaseName<Answers>);

// A command line that must be refused, with every complaint it should bring.
struct BadSetupCase {
    const char* name;
    // The full command line, --setup included, since one row is about an answer given without it
    // and one about joining it with --show.
    std::vector<std::string> arguments;
    std::vector<std::string> problems;  // each a line on standard error, after "rttyoff: "
};

void PrintTo(const BadSetupCase& c, std::ostream* out)
{
    *out << c.name;
}

// Missing or bad values are all named in one go, in the order port, model, hour: NothingGiven and
// EveryValueBad each expect three lines. The rows differ from a valid command line by as little as
// they can, so 24 and -1 test the hour just outside its range and 5 the port.
const BadSetupCase BadSetupCases[] = {
    {"NothingGiven",
     {"--setup"},
     {"--setup needs --port N (0 for a demonstration run, 1 for COM1, 2 for COM2)",
      "--setup needs --model M (525 or 535)", "--setup needs --gmt-hour H (the hour now in GMT, 0 to 23)"}},
    {"PortBeyond4",
     {"--setup", "--port", "5", "--model", "535", "--gmt-hour", "16"},
     {"--port 5: the port is 0 (a demonstration run), 1 (COM1), 2 (COM2), 3 or 4"}},
    {"PortNotANumber",
     {"--setup", "--port", "COM1", "--model", "535", "--gmt-hour", "16"},
     {"--port COM1: the port is 0 (a demonstration run), 1 (COM1), 2 (COM2), 3 or 4"}},
    // The question takes exactly 525 or 535, nothing before or after.
    {"ModelWithALeadingZero",
     {"--setup", "--port", "1", "--model", "0525", "--gmt-hour", "16"},
     {"--model 0525: the receiver model is 525 or 535"}},
    {"HourBeyond23",
     {"--setup", "--port", "1", "--model", "535", "--gmt-hour", "24"},
     {"--gmt-hour 24: the hour is 0 to 23"}},
    {"NegativeHour",
     {"--setup", "--port", "1", "--model", "535", "--gmt-hour=-1"},
     {"--gmt-hour -1: the hour is 0 to 23"}},
    // The question about the unit is asked of a 525 only.
    {"MapUnitOnA535",
     {"--setup", "--port", "1", "--model", "535", "--gmt-hour", "16", "--kiwa"},
     {"--kiwa: a KIWA MAP unit goes with model 525 only"}},
    {"EveryValueBad",
     {"--setup", "--port", "9", "--model", "530", "--gmt-hour", "99"},
     {"--port 9: the port is 0 (a demonstration run), 1 (COM1), 2 (COM2), 3 or 4",
      "--model 530: the receiver model is 525 or 535", "--gmt-hour 99: the hour is 0 to 23"}},
    {"ColourAndMono",
     {"--setup", "--port", "1", "--model", "535", "--gmt-hour", "16", "--colour", "--mono"},
     {"options '--colour' and '--mono' do not go together"}},
    {"ShowAndSetup",
     {"--show", "--setup", "--port", "1", "--model", "535", "--gmt-hour", "16"},
     {"options '--show' and '--setup' do not go together"}},
    {"AnAnswerWithoutSetup", {"--port", "1"}, {"option '--port' goes with '--setup' only"}},
};

class BadSetupTest : public StationOptionsTest, public ::testing::WithParamInterface<BadSetupCase> {};

TEST_P(BadSetupTest, NamesEachBadValueEndsWith2AndWritesNothing)
{
    const BadSetupCase& c = GetParam();
    // Runs in the station's directory, which is still empty, so a file found there afterwards
    // could only be the program's.
    const PlainResult result = RunPlain(c.arguments);
    EXPECT_EQ(result.code, BadValue);
    std::string expected;
    // The problems must come in the order listed, each on a line of its own.
    for (const std::string& problem : c.problems)
        expected += "rttyoff: " + problem + "\n";
    // The hint comes once, after the last problem, however many there are.
    EXPECT_EQ(result.error, expected + "Try 'rttyoff --help'.\n");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Values, BadSetupTest, ::testing::ValuesIn(BadSetupCases), CaseName<BadSetupCase>);

// A complete and valid set of answers, so a refusal comes from the station and not from the
// command line. It names no screen; tests add --colour or --mono where they need it.
const std::vector<std::string> Port1Model535 = {"--setup", "--port", "1", "--model", "535", "--gmt-hour", "12"};

// A station in which one of the two files cannot be written, and the reason --setup must give for
// it.
struct UnwritableCase {
    const char* name;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    void (*arrange)(const ScratchDirectory&);
    std::vector<std::string> extra;  // besides Port1Model535
    std::string problem;             // after "rttyoff: --setup: "
};

void PrintTo(const UnwritableCase& c, std::ostream* out)
{
    *out << c.name;
}

// The obstacle is on @MONITOR.DAT in the first row and on CONFIG.DAT in the other two, so it does
// not matter which file is the one refused. In the first row CONFIG.DAT does not exist and must
// not appear.
const UnwritableCase UnwritableCases[] = {
    {"MonitorFileIsAFolder", [](const ScratchDirectory& d) { d.MakeDirectory("@MONITOR.DAT"); }, {"--colour"},
     "@MONITOR.DAT: Error #   5 File access denied"},
    {"SettingsReadOnly",
     [](const ScratchDirectory& d) {
         // Port 2 and model 525 differ from the answers given, so a record replaced in spite of
         // its mode would show in the comparison.
         d.WriteFile("CONFIG.DAT", SettingsRecord(2, 525, 0, 0), 0444);
         // Writable and not the C of a colour screen, so if --colour were carried out before the
         // refusal, the changed byte would show.
         d.WriteFile("@MONITOR.DAT", "M");
     },
     {"--colour"}, "CONFIG.DAT: Error #   5 File access denied"},
    // What is written to a device cannot be taken back.
    {"SettingsAreADevice", [](const ScratchDirectory& d) { d.MakeSymlink("CONFIG.DAT", "/dev/null"); }, {},
     "CONFIG.DAT is a device, not a file"},
};

// Arranges the obstacle, runs --setup against it and compares the directory before and after.
class UnwritableSetupTest : public StationOptionsTest, public ::testing::WithParamInterface<UnwritableCase> {};

// Both files or neither: whatever stopped one, the other is not written
// either, and every name keeps what it had.
TEST_P(UnwritableSetupTest, WritesNeitherFile)
{
    const UnwritableCase& c = GetParam();
    c.arrange(directory);
    // Taken after the obstacle is in place, so that it counts as part of the station.
    const auto before = Files(directory);
    // A copy, since Port1Model535 is shared by the tests.
    std::vector<std::string> arguments = Port1Model535;
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const PlainResult result = RunPlain(arguments);
    EXPECT_EQ(result.code, 1);
    // The whole text is compared: the file that stopped the setup is named, and one message covers
    // both.
    EXPECT_EQ(result.error, "rttyoff: --setup: " + c.problem + "; neither file was written\n");
    EXPECT_EQ(Files(directory), before);
}

INSTANTIATE_TEST_SUITE_P(Stations, UnwritableSetupTest, ::testing::ValuesIn(UnwritableCases),
                         CaseName<UnwritableCase>);

// A disk whose file-size limit stops the first byte: neither file.
TEST_F(StationOptionsTest, SetupPastAFileSizeLimitWritesNeitherFile)
{
    constexpr const char* PrLimit = "/usr/bin/prlimit";
    // prlimit is not on every system, and without it at this path the test is skipped, not failed.
    if (access(PrLimit, X_OK) != 0)
        GTEST_SKIP() << "no " << PrLimit << " to set a file-size limit with";
    // An old record with other values. If it were emptied or replaced before the write failed, the
    // last comparison would show it.
    directory.WriteFile("CONFIG.DAT", SettingsRecord(2, 525, 0, 0));
    const auto before = Files(directory);
    term_harness::LaunchOptions options;
    options.program = PrLimit;
    // The limit is inherited by the program prlimit starts, and "--" ends prlimit's own options.
    // With 0 bytes allowed, the first byte written to a regular file already fails.
    options.arguments = {"--fsize=0", "--", RTTYOFF_BINARY};
    options.arguments.insert(options.arguments.end(), Port1Model535.begin(), Port1Model535.end());
    options.arguments.push_back("--mono");
    options.environment = Environment(MissingCom1);
    options.workingDirectory = directory.Path().string();
    term_harness::TerminalSession session(options);
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << session.ScreenText();
    // Going past the limit also raises SIGXFSZ, which ends a process by default. The exit code of
    // 1 shows that the program outlived it and reported the failure itself.
    EXPECT_EQ(status->code, 1) << session.StandardError();
    // Just the outcome is looked for; the system's reason for the failed write is left open.
    EXPECT_NE(session.StandardError().find("neither file was written"), std::string::npos)
        << session.StandardError();
    EXPECT_EQ(Files(directory), before);
}

// Without --colour or --mono the screen stays as chosen, or, chosen by
// nobody yet, is monochrome, so an unattended run asks nothing; an existing
// record is replaced, and the next run uses it without a question.
TEST_F(StationOptionsTest, SetupKeepsTheScreenChosenAndAnUnattendedRunThenAsksNothing)
{
    // Names no screen on purpose. With -v, --setup tells on standard error which bytes it wrote,
    // and that line is checked below.
    const std::vector<std::string> demonstration = {"--setup", "--port", "0", "--model", "525", "--gmt-hour", "7",
                                                    "-v"};
    PlainResult result = RunPlain(demonstration);
    EXPECT_EQ(result.code, 0) << result.error;
    // No screen had been chosen in this directory, so monochrome is written, as one carriage
    // return.
    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "\r");
    const std::string record = directory.ReadFile("CONFIG.DAT");
    char offset[4];
    // The last byte depends on the local hour, so the expected text takes it from the file itself.
    // The cast keeps a negative offset to two digits: -5 prints as FB, where a sign-extended value
    // would print as FFFFFFFB and be cut short. at() throws if the record has fewer than five
    // bytes.
    std::snprintf(offset, sizeof offset, "%02X", static_cast<unsigned char>(record.at(4)));
    EXPECT_EQ(result.error, std::string("rttyoff: CONFIG.DAT 00 0D 02 00 ") + offset + " and @MONITOR.DAT 0D written\n");

    // Second half: a station already set up, with colour chosen and a record whose port and model
    // both differ from the new answers.
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", SettingsRecord(2, 535, 0, 0));
    result = RunPlain(demonstration);
    EXPECT_EQ(result.code, 0) << result.error;
    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
    // The fifth byte is the offset and moves with the clock, so the first four are compared: port,
    // model and map unit.
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), SettingsRecord(0, 525, 0, 0).substr(0, 4));
    // Says that the screen file was left alone, where the first setup reported it as written.
    EXPECT_NE(result.error.find(", @MONITOR.DAT kept\n"), std::string::npos) << result.error;
    EXPECT_EQ(directory.Entries(), (std::vector<std::string>{"@MONITOR.DAT", "CONFIG.DAT"}));

    // No options and no input. With a question still open, this run could not end with the final
    // screen alone.
    result = RunPlain({});
    EXPECT_EQ(result.code, 0) << result.error;
    EXPECT_EQ(result.output, std::string(Disabled) + "\n");
    EXPECT_EQ(result.error, DemonstrationLine);
}

// --- -v -------------------------------------------------------------------------

enum class Line { Receiver, ReceiverThatLeaves, Missing };

// A station, what is at the other end of COM1, and the last line -v must then say.
struct VerboseCase {
    const char* name;
    std::map<std::string, std::string> files;
    // A receiver that stays, one that hangs up during the run, or no device at all.
    Line line;
    int exitCode;
    // It may also hold "{n}", a count of bytes that is different from run to run.
    std::string said;  // the last line on standard error; "{receiver}" COM1's device
};

void PrintTo(const VerboseCase& c, std::ostream* out)
{
    *out << c.name;
}

// The rows cover the ways a run can end: commands taken, not all taken, port refused,
// demonstration, unknown model, settings too short. The line must say that nothing was sent in
// each of the last four.
const VerboseCase VerboseCases[] = {
    {"SentAndTaken", {{"CONFIG.DAT", SettingsRecord(1, 535, 0, 0)}, {"@MONITOR.DAT", "C"}}, Line::Receiver, 0,
     "rttyoff: COM1 {receiver} 4800 8N1, model 535: H1 X0 H0 sent and taken"},
    {"NotTaken", {{"CONFIG.DAT", SettingsRecord(1, 525, 0, 0)}, {"@MONITOR.DAT", "C"}}, Line::ReceiverThatLeaves, 1,
     "rttyoff: COM1 {receiver} 1200 8N1 (the device hung up), model 525: H1 X0 H0 not all taken, {n} bytes timed "
     "out"},
    {"ComPortFailure", {{"CONFIG.DAT", SettingsRecord(1, 535, 0, 0)}, {"@MONITOR.DAT", "C"}}, Line::Missing, 1,
     "rttyoff: COM1 /dev/rttyoff-test-no-com1 (no such device), model 535: Com port failure, nothing was sent"},
    {"Demonstration", {{"CONFIG.DAT", SettingsRecord(0, 525, 0, 0)}, {"@MONITOR.DAT", "C"}}, Line::Missing, 0,
     "rttyoff: model 525, port 0: a demonstration run, nothing was sent"},
    {"UnknownModel", {{"CONFIG.DAT", SettingsRecord(1, -1, 0, 0)}, {"@MONITOR.DAT", "C"}}, Line::Receiver, 1,
     "rttyoff: receiver model -1 is not known: nothing was sent"},
    {"SettingsNotLoaded", {{"CONFIG.DAT", "\x01"}, {"@MONITOR.DAT", "C"}}, Line::Receiver, 1,
     "rttyoff: the station settings could not be loaded from CONFIG.DAT: nothing was sent"},
};

class VerboseTest : public StationOptionsTest, public ::testing::WithParamInterface<VerboseCase> {};

// One line at the end, after everything else the run says there.
TEST_P(VerboseTest, SaysWhatWasDoneAndWhere)
{
    const VerboseCase& c = GetParam();
    for (const auto& [name, bytes] : c.files)
        directory.WriteFile(name, bytes);
    // Filled only for rows that want a receiver, so with Line::Missing no pseudo-terminal is
    // created.
    std::optional<Receiver> receiver;
    if (c.line == Line::Receiver)
        receiver.emplace();
    // The function passed in sets up the simulator, here to hang up before the program has
    // finished with the line.
    if (c.line == Line::ReceiverThatLeaves)
        receiver.emplace([](receiver_sim::ReceiverSimulator& simulator) {
            simulator.HangUpAfter(2, receiver_sim::HangUp::CloseSide);
        });
    // Without a receiver, COM1 leads to the path that does not exist.
    const std::string device = receiver ? receiver->DeviceName() : MissingCom1;
    // The {} keeps the station's directory as the default, so that input can be given after it.
    const PlainResult result = RunPlain({"-v"}, device, {}, "\r");
    EXPECT_EQ(result.code, c.exitCode) << result.error;
    // The last line; "{n}" stands for a count the line's timing decides.
    const std::string said = Substitute(c.said, {{"{receiver}", device}});
    ASSERT_FALSE(result.error.empty());
    // Searching from size - 2 passes over the line end that closes the text. In "a\nb\n", four
    // characters long, the search starts at b, finds the line end at 1, and the last line is
    // "b\n". Without an earlier line end the whole text is the last line.
    const std::size_t lastStart = result.error.rfind('\n', result.error.size() - 2);
    const std::string last = result.error.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
    const std::size_t count = said.find("{n}");
    if (count == std::string::npos) {
        EXPECT_EQ(last, said + "\n") << result.error;
    } else {
        // The text before the count and the text after it are compared apart, and the count itself
        // is left open. The 3 is the length of "{n}", so for the NotTaken row the line has to end
        // with " bytes timed out".
        EXPECT_EQ(last.substr(0, count), said.substr(0, count)) << result.error;
        EXPECT_TRUE(last.ends_with(said.substr(count + 3) + "\n")) << result.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, VerboseTest, ::testing::ValuesIn(VerboseCases), CaseName<VerboseCase>);

// ESC in the interview, in a terminal: what the user chose, said at the end.
TEST_F(StationOptionsTest, VerboseSaysTheInterviewWasLeftWithEsc)
{
    // With the screen already chosen and no CONFIG.DAT, the run goes straight to the interview,
    // whose first question is the port.
    directory.WriteFile("@MONITOR.DAT", "C");
    term_harness::LaunchOptions options;
    options.program = RTTYOFF_BINARY;
    // The long spelling of the -v used in the tests above.
    options.arguments = {"--verbose"};
    options.environment = Environment(MissingCom1);
    options.workingDirectory = directory.Path().string();
    term_harness::TerminalSession session(options);
    // ESC is pressed once the port question stands there, so the key surely falls within the
    // interview.
    ASSERT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText();
    session.PressKey(VTERM_KEY_ESCAPE);
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << session.ScreenText();
    // Leaving the interview is the user's choice and not a failure, so the run ends with 0.
    EXPECT_EQ(status->code, 0);
    // The complete standard error: the line of -v and nothing before it.
    EXPECT_EQ(session.StandardError(), "rttyoff: ESC in the interview: nothing was written or sent\n");
}

}  // namespace
}  // namespace e2e

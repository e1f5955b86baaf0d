// The exit status of every end a run can come to, on the real binary, so a
// script or a service manager can tell a switched receiver from one that was
// not: 0 done (or nothing asked for), 1 not switched, 2 a bad command line,
// 255 broken off. The screen of each end stays as it always was.

#include <fstream>

#include "testing/exit_state_checks.h"

namespace e2e {
namespace {

// Runs the real program in a terminal session, with the test holding the receiver's end of the
// line, and checks how the run ended: exit status, screen, standard error, terminal modes and the
// bytes that reached the line. The first suite pairs a settings record and one user action with
// the expected end. The second feeds in records whose model is unknown and also demands that the
// device is never opened. In both, the data files, the receiver and the launch options must be
// ready before the session is constructed, because the program reads them as it starts.
constexpr const char* NotLoaded = "Station settings could not be loaded from CONFIG.DAT";
constexpr const char* MissingCom1 = "/dev/rttyoff-test-no-com1";

// One template names the cases of both suites. GoogleTest puts the returned text into the test's
// name, so the names within a table must differ and should stay plain letters and digits.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& parameter)
{
    return parameter.param.name;
}

// What the user does once the program has started.
enum class Answer {
    Nothing,
    EscAtThePortPrompt,
    SpaceAtTheDiskError,
    CtrlCAtThePortPrompt,
};

struct EndCase {
    const char* name;
    std::optional<std::string> record;  // CONFIG.DAT; none: a first run
    bool receiverOnCom1;                // otherwise COM1 is a missing device
    std::vector<std::string> arguments;
    Answer answer;
    int code;
    int row;  // where `text` stands at the end
    // Empty: the screen is not searched for text, as with a bad command line, whose message is
    // expected on standard error.
    std::string text;
    std::string error;  // standard error, whole
    // True: the line must carry the model 525 commands. False: not one byte may arrive.
    bool commandsSent;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in a failure,
// not the object's raw bytes.
void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

// DemonstrationRun expects the same status and screen text as CommandsSentAndTaken, so only
// standard error and the silent line tell them apart. SettingsNotLoaded cuts its record to two
// bytes, which leaves out the model's second byte.
const EndCase Ends[] = {
    {"CommandsSentAndTaken", SettingsRecord(1, 525), true, {}, Answer::Nothing, 0, 5, Disabled, "", true},
    {"DemonstrationRun", SettingsRecord(0, 535), true, {}, Answer::Nothing, 0, 5, Disabled,
     "rttyoff: demonstration run (port 0): nothing was sent\n", false},
    {"Port3OpensCom1", SettingsRecord(3, 525), true, {}, Answer::Nothing, 0, 5, Disabled,
     "rttyoff: port 3 opens COM1\n", true},
    {"Port4OpensCom1", SettingsRecord(4, 525), true, {}, Answer::Nothing, 0, 5, Disabled,
     "rttyoff: port 4 opens COM1\n", true},
    {"EscInTheInterview", std::nullopt, true, {}, Answer::EscAtThePortPrompt, 0, 11, PortPrompt, "", false},
    {"ComPortFailure", SettingsRecord(1, 525), false, {}, Answer::Nothing, 1, 1, PortFailure,
     std::string("rttyoff: COM1: ") + MissingCom1 + ": no such device\n", false},
    {"UnknownReceiverModel", SettingsRecord(1, 600), true, {}, Answer::Nothing, 1, 1,
     "Receiver model 600 is not known: nothing was sent", "", false},
    {"SettingsNotLoaded", SettingsRecord(1, 525).substr(0, 2), true, {}, Answer::SpaceAtTheDiskError, 1, 5,
     NotLoaded, "", false},
    {"BadCommandLine", SettingsRecord(1, 525), true, {"--bogus"}, Answer::Nothing, 2, 1, "",
     "rttyoff: unrecognized option '--bogus'\nTry 'rttyoff --help'.\n", false},
    {"CtrlBreak", std::nullopt, true, {}, Answer::CtrlCAtThePortPrompt, 255, 11, PortPrompt, "", false},
};

class ExitStatusTest : public ExitStateTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ExitStatusTest, EachEndHasItsStatusAndKeepsItsScreen)
{
    const EndCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    if (c.record)
        directory.WriteFile("CONFIG.DAT", *c.record);
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());

    term_harness::LaunchOptions options;
    options.program = RTTYOFF_BINARY;
    options.arguments = c.arguments;
    // The missing path reaches the program through its environment, and ComPortFailure expects
    // that same path back in the error.
    options.environment = Environment(c.receiverOnCom1 ? receiver.DeviceName() : MissingCom1);
    options.workingDirectory = directory.Path().string();
    term_harness::TerminalSession session(options);
    switch (c.answer) {
    case Answer::Nothing:
        break;
    case Answer::EscAtThePortPrompt:
    case Answer::CtrlCAtThePortPrompt:
        // The key goes out only once the prompt and its empty field are on the screen, so that the
        // field is what receives it. Ctrl+C is typed like any key; the test sends no signal
        // itself.
        ASSERT_TRUE(session.WaitForText(11, PortPrompt + EmptyField)) << session.ScreenText();
        if (c.answer == Answer::EscAtThePortPrompt)
            session.PressKey(VTERM_KEY_ESCAPE);
        else
            session.TypeCharacter(U'c', VTERM_MOD_CTRL);
        break;
    case Answer::SpaceAtTheDiskError:
        ASSERT_TRUE(session.WaitForText(2, "Error # 100 Disk Error")) << session.ScreenText();
        session.TypeText(" ");
        break;
    }
    const auto status = session.WaitForExit();
    // Without a value there is no status to read, so the test must stop here: the lines below
    // dereference it.
    ASSERT_TRUE(status.has_value()) << session.ScreenText();
    EXPECT_EQ(status->code, c.code) << "ended by signal " << status->signal << "\n" << session.ScreenText();
    if (!c.text.empty()) {
        EXPECT_TRUE(session.WaitForText(c.row, c.text)) << session.ScreenText();
    }
    // Compared whole, so an unexpected extra line fails the case just as a missing one does.
    EXPECT_EQ(session.StandardError(), c.error);
    // The terminal has to be handed back as it was found, after a failure or Ctrl+C as much as
    // after a normal end.
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session.Modes())) << "the terminal's modes";
    EXPECT_FALSE(session.AlternateScreen());
    if (c.commandsSent) {
        ExpectCommandsOnTheLine(receiver, Model525Commands);
    } else {
        receiver.Stop();
        EXPECT_TRUE(receiver.Bytes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, ExitStatusTest, ::testing::ValuesIn(Ends), CaseName<EndCase>);

// --- Receiver models this program does not know ------------------------------

struct UnknownModelCase {
    const char* name;
    std::string record;  // CONFIG.DAT as it stands; empty: a link to /etc/passwd
};

void PrintTo(const UnknownModelCase& c, std::ostream* out)
{
    *out << c.name;
}

// The explicit length 5 keeps the two zero bytes, at which a plain literal would end. 524 and 536
// lie just outside the known models 525 and 535.
const UnknownModelCase UnknownModels[] = {
    {"Zero", SettingsRecord(1, 0)},
    {"OneBelow525", SettingsRecord(1, 524)},
    {"AllBitsSet", std::string("\x01\xFF\xFF\x00\x00", 5)},
    {"OnPort2", SettingsRecord(2, 536)},
    {"InADemonstrationRun", SettingsRecord(0, 600)},
    {"TextInThePlaceOfTheRecord", "hello"},
    {"ALinkToTheSystemsPasswordFile", ""},
};

// The model as the program reads it: bytes 1 and 2, little-endian, signed.
int ModelOf(const std::string& record)
{
    // Through an unsigned byte first: where plain char is signed, \xFF would widen to -1 and fill
    // the high bits. The record must hold at least three bytes.
    const auto low = static_cast<std::uint8_t>(record[1]);
    const auto high = static_cast<std::uint8_t>(record[2]);
    // \xFF\xFF makes 65535, which reads as -1. In "hello" the bytes are 'e' (0x65) and 'l' (0x6C),
    // so 0x6C65, or 27749.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

class UnknownModelTest : public ExitStateTest, public ::testing::WithParamInterface<UnknownModelCase> {};

TEST_P(UnknownModelTest, NothingReachesTheLineAndTheRunEndsWith1)
{
    const UnknownModelCase& c = GetParam();
    directory.WriteFile("@MONITOR.DAT", "C");
    // A copy, because the link case fills it from the system file while c.record stays empty and
    // marks that case until the end.
    std::string record = c.record;
    if (record.empty()) {
        // Opened for reading and writing, as every CONFIG.DAT is; never written.
        if (geteuid() != 0)
            GTEST_SKIP() << "only root may open the system's password file for writing";
        std::ifstream in("/etc/passwd", std::ios::binary);
        record.assign(5, '\0');
        // Five bytes are enough to predict the message, since ModelOf looks no further than byte
        // 2.
        ASSERT_TRUE(in.read(record.data(), 5)) << "no /etc/passwd to link to";
        directory.MakeSymlink("CONFIG.DAT", "/etc/passwd");
    } else {
        directory.WriteFile("CONFIG.DAT", record);
    }
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    // Taken before the program starts, to be compared with the device's modes after the run.
    const termios deviceBefore = side.Modes();

    // Both ports reach the receiver: whichever the record names would do.
    term_harness::LaunchOptions options;
    options.program = RTTYOFF_BINARY;
    options.environment = Environment(receiver.DeviceName());
    options.environment.push_back("RTTYOFF_COM2=" + receiver.DeviceName());
    options.workingDirectory = directory.Path().string();
    term_harness::TerminalSession session(options);
    const auto status = session.WaitForExit();
    ASSERT_TRUE(status.has_value()) << session.ScreenText();
    EXPECT_EQ(status->code, 1) << session.ScreenText();
    const std::string line = "Receiver model " + std::to_string(ModelOf(record)) + " is not known: nothing was sent";
    EXPECT_TRUE(session.WaitForText(1, line)) << session.ScreenText();
    // The refusal on row 1 must be the only thing left on the screen.
    for (int row = 2; row <= 25; ++row)
        ExpectRow(session, row, "");
    // Port 0 with a known model prints a demonstration notice here. With model 600 it must not, so
    // the model is refused before that notice.
    EXPECT_EQ(session.StandardError(), "");
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session.Modes())) << "the terminal's modes";

    receiver.Stop();
    // Stricter than an empty line: opening the port without writing a byte would fail here too.
    EXPECT_FALSE(side.OpenedSince()) << "the device was opened";
    EXPECT_TRUE(receiver.Bytes().empty());
    EXPECT_TRUE(SameModes(deviceBefore, side.Modes()));
    // The link case is left out, as its c.record is empty and CONFIG.DAT there leads to the system
    // file.
    if (!c.record.empty()) {
        EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), c.record) << "the file is loaded, and left, as it stands";
    }
}

INSTANTIATE_TEST_SUITE_P(Records, UnknownModelTest, ::testing::ValuesIn(UnknownModels),
                         CaseName<UnknownModelCase>);

}  // namespace
}  // namespace e2e

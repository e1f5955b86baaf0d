// Ctrl-Break (Ctrl+C typed at the terminal, or SIGINT), and SIGTERM and
// SIGHUP, which end a run the same way, at every point where a run can
// stand: the questions, the error prompt, and the sending of the commands;
// every other signal that would end the program in the pause, and some of
// them elsewhere. Each ends with 255 through the exit chain.

#include <sys/syscall.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <tuple>
#include <vector>

#include "testing/exit_state_checks.h"

namespace e2e {
namespace {

constexpr const char* MapText = "Do you have a KIWA MAP unit? (y=yes):";
constexpr const char* ErrorRequestText = "Type <SPACE> to continue <ESC> to cancel command";

enum class Phase {
    MonitorQuestion,
    PortPrompt,
    ModelLine,
    MapQuestion,
    HourPrompt,
    ErrorPrompt,
    BetweenCommandBytes,
    Pause,
    AfterLastCommand,
};

struct SignalCase {
    const char* name;
    int number;  // 0: Ctrl+C typed at the terminal
};

struct PhaseCase {
    const char* name;
    Phase phase;
    // Ctrl+C is read from the terminal at every wait and at the pause.
    // Holding the terminal's output is how the run is held after its last
    // command, and a program held there reads nothing.
    bool readsTheKeyboard;
    // One of the other terminating signals sent at this point; the pause
    // gets them all.
    SignalCase otherSignal;
};

const PhaseCase Phases[] = {
    {"MonitorQuestion", Phase::MonitorQuestion, true, {"SIGQUIT", SIGQUIT}},
    {"PortPrompt", Phase::PortPrompt, true, {"SIGUSR1", SIGUSR1}},
    {"ModelLine", Phase::ModelLine, true, {"SIGRTMIN", SIGRTMIN}},
    {"MapQuestion", Phase::MapQuestion, true, {"SIGALRM", SIGALRM}},
    {"HourPrompt", Phase::HourPrompt, true, {"SIGSEGV", SIGSEGV}},
    {"ErrorPrompt", Phase::ErrorPrompt, true, {"SIGPWR", SIGPWR}},
    {"BetweenCommandBytes", Phase::BetweenCommandBytes, true, {"SIGABRT", SIGABRT}},
    {"Pause", Phase::Pause, true, {}},
    {"AfterLastCommand", Phase::AfterLastCommand, false, {"SIGUSR2", SIGUSR2}},
};

constexpr SignalCase Signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

// Every other signal whose default action would end the program, sent from
// outside as kill(1) sends it; the fault signals among them count as a
// break only when sent. Real-time signal numbers are known at run time.
const SignalCase OtherTerminatingSignals[] = {
    {"SIGQUIT", SIGQUIT},     {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},
    {"SIGSTKFLT", SIGSTKFLT}, {"SIGXCPU", SIGXCPU},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
    {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},       {"SIGRTMIN", SIGRTMIN},   {"SIGRTMIN_PLUS_5", SIGRTMIN + 5},
    {"SIGRTMAX_MINUS_1", SIGRTMAX - 1},
    {"SIGSEGV", SIGSEGV},     {"SIGBUS", SIGBUS},       {"SIGILL", SIGILL},       {"SIGFPE", SIGFPE},
    {"SIGTRAP", SIGTRAP},     {"SIGSYS", SIGSYS},       {"SIGABRT", SIGABRT},
};

constexpr SignalCase TypedCtrlC{"CtrlC", 0};

// SIGQUIT, which Ctrl+\ raised before the terminal was made raw, from outside.
constexpr SignalCase Quit{"SIGQUIT", SIGQUIT};

using BreakCase = std::tuple<PhaseCase, SignalCase>;

const PhaseCase& PhaseOf(Phase phase)
{
    return *std::ranges::find(Phases, phase, &PhaseCase::phase);
}

// Each phase that `take` takes, with the signal it gives for it.
template <typename Take>
std::vector<BreakCase> PhasesWith(Take take)
{
    std::vector<BreakCase> cases;
    for (const PhaseCase& phase : Phases) {
        if (const std::optional<SignalCase> signal = take(phase))
            cases.emplace_back(phase, *signal);
    }
    return cases;
}

void PrintTo(const PhaseCase& c, std::ostream* out)
{
    *out << c.name;
}

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Valgrind 3.19 passes a fault signal sent from outside on only once the
// call the program waits in ends by itself, which a wait for a key never
// does; in the pause, now and then one that lands in a read trips an
// assertion of valgrind's own scheduler (sema.c), as a SIGSYS always does.
// The cases without the memory checker send them all.
bool MemoryCheckerHoldsBack(int signal)
{
    const bool faultSignal =
        signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGTRAP;
    return signal == SIGSYS || faultSignal;
}

bool OnTheLine(Phase phase)
{
    return phase == Phase::BetweenCommandBytes || phase == Phase::Pause || phase == Phase::AfterLastCommand;
}

// Port 1, model 525 at 1200 baud: some 8 ms between two command bytes.
const std::string Port1Model525 = SettingsRecord(1, 525);

class BreakTest : public ExitStateTest, public ::testing::WithParamInterface<BreakCase> {
protected:
    void Arrange(Phase phase)
    {
        if (phase == Phase::MonitorQuestion)
            return;
        directory.WriteFile("@MONITOR.DAT", "C");
        if (phase == Phase::ErrorPrompt)
            directory.WriteFile("CONFIG.DAT", Port1Model525, 0444);
        else if (phase == Phase::BetweenCommandBytes || phase == Phase::Pause)
            directory.WriteFile("CONFIG.DAT", Port1Model525);
        // After the last command: a first run, so that the interview stands
        // on the screen until the closing line replaces it.
    }

    // Brings the run to `phase`; the signal goes in right after.
    static void Reach(Phase phase, term_harness::TerminalSession& session, const Receiver& receiver)
    {
        auto expectText = [&](int row, std::string_view text) {
            ASSERT_TRUE(session.WaitForText(row, text)) << session.ScreenText() << session.StandardError();
        };
        switch (phase) {
        case Phase::MonitorQuestion:
            return expectText(1, MonitorQuestion);
        case Phase::ErrorPrompt:
            return expectText(4, ErrorRequestText);
        case Phase::BetweenCommandBytes:
            ASSERT_TRUE(session.WaitFor([&] { return receiver.BytesSoFar() >= 1; }));
            return;
        case Phase::Pause:
            ASSERT_TRUE(session.WaitFor([&] { return receiver.BytesSoFar() >= Model525Commands.beforePause; }));
            return;
        default:
            break;
        }
        expectText(11, PortPrompt + EmptyField);
        if (phase == Phase::PortPrompt)
            return;
        Answer(session, "1");
        expectText(12, ModelQuestion);
        if (phase == Phase::ModelLine)
            return;
        Answer(session, "525");
        expectText(13, MapText);
        if (phase == Phase::MapQuestion)
            return;
        Answer(session, "n");
        expectText(18, HourPrompt + EmptyField);
        if (phase == Phase::HourPrompt)
            return;
        Answer(session, "0");
        HoldAfterLastCommand(session, receiver);
    }

    // Once "H0" has gone out the program clears the screen, writes its
    // closing line and ends by itself, with no wait in between. Holding the
    // terminal's output while it pauses makes it wait in the picture of the
    // cleared screen: after the last command, before its end. (Ctrl-S would
    // reach the program as a key: its terminal has no flow control.)
    static void HoldAfterLastCommand(term_harness::TerminalSession& session, const Receiver& receiver)
    {
        const pid_t program = session.ProcessId();
        // In the pause, past the picture drawn as it began.
        ASSERT_TRUE(session.WaitFor([&] {
            return receiver.BytesSoFar() >= Model525Commands.beforePause && BlockedInSystemCall(program) == SYS_ppoll;
        }));
        session.HoldOutput(true);
        ASSERT_TRUE(session.WaitFor([&] {
            return receiver.BytesSoFar() >= Commands525.size() && WaitsToWrite(program);
        })) << "the program did not wait in its picture after the last command";
    }

    void ExpectFilesAsBefore(Phase phase)
    {
        if (phase == Phase::MonitorQuestion) {
            EXPECT_EQ(directory.Entries(), std::vector<std::string>{}) << "no @MONITOR.DAT is left behind";
            return;
        }
        EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
        if (phase == Phase::AfterLastCommand) {
            // Written by the interview before the commands, and whole.
            EXPECT_EQ(directory.ReadFile("CONFIG.DAT").substr(0, 4), Port1Model525.substr(0, 4));
            EXPECT_EQ(directory.ReadFile("CONFIG.DAT").size(), 5u);
        } else if (phase == Phase::ErrorPrompt || OnTheLine(phase)) {
            EXPECT_EQ(directory.Entries(), (std::vector<std::string>{"@MONITOR.DAT", "CONFIG.DAT"}));
            EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), Port1Model525);
        } else {
            EXPECT_EQ(directory.Entries(), std::vector<std::string>{"@MONITOR.DAT"}) << "no CONFIG.DAT is written";
        }
    }

    static void ExpectLineCarried(Phase phase, Receiver& receiver)
    {
        const std::vector<std::uint8_t> beforePause = Model525Commands.BeforePause();
        switch (phase) {
        case Phase::BetweenCommandBytes: {
            // The break is seen at the next console call, at the latest the
            // pause: "H0" never goes out.
            ASSERT_TRUE(receiver.WaitForClose());
            const auto bytes = receiver.Bytes();
            ASSERT_GE(bytes.size(), 1u);
            ASSERT_LE(bytes.size(), beforePause.size());
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), beforePause.begin()));
            return;
        }
        case Phase::Pause:
            ASSERT_TRUE(receiver.WaitForClose());
            EXPECT_EQ(receiver.Bytes(), beforePause);
            return;
        case Phase::AfterLastCommand:
            ASSERT_TRUE(receiver.WaitForClose());
            EXPECT_EQ(receiver.Bytes(), Commands525);
            return;
        default:
            receiver.Stop();
            const auto& settings = receiver.Simulator().Settings();
            EXPECT_TRUE(std::none_of(settings.begin(), settings.end(), [](const auto& seen) { return seen.raw; }))
                << "the port is opened only after the questions";
            EXPECT_TRUE(receiver.Bytes().empty());
            return;
        }
    }
};

TEST_P(BreakTest, EndsWith255AndGivesBackPortTerminalAndFiles)
{
    const Phase phase = std::get<0>(GetParam()).phase;
    const int signal = std::get<1>(GetParam()).number;
    if (term_harness::UnderLauncher() && MemoryCheckerHoldsBack(signal))
        GTEST_SKIP() << "the memory checker does not pass this signal on here";
    Arrange(phase);
    const termios terminalBefore = FreshTerminalModes();
    Receiver receiver;
    const ReceiverSide side(receiver.DeviceName());
    ASSERT_TRUE(side.Found());
    const termios deviceBefore = side.Modes();

    auto session = Start(receiver.DeviceName());
    ASSERT_NO_FATAL_FAILURE(Reach(phase, *session, receiver));
    if (signal == TypedCtrlC.number)
        session->TypeCharacter(U'c', VTERM_MOD_CTRL);
    else
        session->Signal(signal);
    if (phase == Phase::AfterLastCommand)
        session->HoldOutput(false);
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value()) << session->ScreenText();
    EXPECT_EQ(status->code, BreakExitCode) << "ended by signal " << status->signal << "\n" << session->StandardError();

    EXPECT_TRUE(SameModes(terminalBefore, session->Modes())) << "the terminal's modes";
    EXPECT_FALSE(session->AlternateScreen());
    EXPECT_TRUE(session->CursorVisible());
    ExpectFilesAsBefore(phase);
    ExpectLineCarried(phase, receiver);
    if (OnTheLine(phase))
        ExpectDeviceGivenBack(receiver, side, deviceBefore);
}

std::string CaseName(const ::testing::TestParamInfo<BreakCase>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, BreakTest,
                         ::testing::Combine(::testing::ValuesIn(Phases), ::testing::ValuesIn(Signals)), CaseName);
INSTANTIATE_TEST_SUITE_P(EveryTerminatingSignalInThePause, BreakTest,
                         ::testing::Combine(::testing::Values(PhaseOf(Phase::Pause)),
                                            ::testing::ValuesIn(OtherTerminatingSignals)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(OtherSignalsAtOtherPhases, BreakTest,
                         ::testing::ValuesIn(PhasesWith([](const PhaseCase& phase) {
                             return phase.otherSignal.name != nullptr ? std::optional(phase.otherSignal) : std::nullopt;
                         })),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Keyboard, BreakTest,
                         ::testing::ValuesIn(PhasesWith([](const PhaseCase& phase) {
                             return phase.readsTheKeyboard ? std::optional(TypedCtrlC) : std::nullopt;
                         })),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Quit, BreakTest,
                         ::testing::Combine(::testing::ValuesIn(Phases), ::testing::Values(Quit)), CaseName);

// Ctrl-Break on the PC acts when it is pressed, whatever keys wait in the
// buffer before it: none of them is taken, not even into the typed line,
// which shows each key as it is read.
TEST_F(ExitStateTest, CtrlCTypedBehindOtherKeysActsBeforeThem)
{
    directory.WriteFile("@MONITOR.DAT", "C");
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(11, PortPrompt + EmptyField)) << session->ScreenText();
    Answer(*session, "1");
    ASSERT_TRUE(session->WaitForText(12, ModelQuestion)) << session->ScreenText();
    session->SendBytes("52\x03" "5\r");
    const auto status = session->WaitForExit();
    ASSERT_TRUE(status.has_value()) << session->ScreenText();
    EXPECT_EQ(status->code, BreakExitCode);
    // The last picture, printed again on the terminal's own screen.
    EXPECT_TRUE(session->WaitFor([&] { return !session->AlternateScreen() && session->RowText(12) == ModelQuestion; }))
        << session->ScreenText();
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{"@MONITOR.DAT"});
    EXPECT_TRUE(SameModes(FreshTerminalModes(), session->Modes())) << "the terminal's modes";
}

}  // namespace
}  // namespace e2e

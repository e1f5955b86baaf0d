#include "driver/program.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/time_of_day.h"
#include "platform/pc/flow_control.h"
#include "serial/com_port.h"
#include "settings/station_settings.h"
#include "testing/allocation_count.h"
#include "testing/injected_hour.h"
#include "testing/printed_name.h"
#include "testing/receiver_commands.h"
#include "testing/rig.h"
#include "testing/scratch_directory.h"
#include "testing/settings_record.h"
#include "ui/screen.h"

// Every allocation in this test program is counted (testing/allocation_count.h),
// so a run can show that the program's own modules allocate nothing.

namespace {

using platform::testing::Commands525;
using platform::testing::Commands535;
using platform::testing::Model525Commands;
using platform::testing::Model535Commands;
using platform::testing::ReceiverCommands;

using platform::testing::MemorySerialLine;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { PortOpen = false; }
    void TearDown() override
    {
        PortOpen = false;
        StationSettings = StationSettingsValues{};
    }

    int RunWith(std::uint8_t port, std::int16_t receiverType)
    {
        StationSettings = StationSettingsValues{0, port, receiverType, 0};
        return rig.Run([] { RunMainSequence(); });
    }

    // The index of the first byte that went out after the pause.
    static std::size_t AfterPause(const std::vector<MemorySerialLine::SentByte>& sent)
    {
        for (std::size_t i = 1; i < sent.size(); ++i)
            if (sent[i].time - sent[i - 1].time > 100'000)
                return i;
        return sent.size();
    }

    platform::testing::Rig rig;
};

TEST_F(ProgramTest, DemonstrationModeSendsNothingYetPausesAndReports)
{
    RxCount = 9;  // ComReset runs in demonstration mode too
    rig.Probe().StartTrace();
    const auto start = rig.Clock().Now();

    EXPECT_EQ(RunWith(0, 535), 0);

    EXPECT_EQ(RxCount, 0);
    EXPECT_TRUE(rig.Probe().Trace().empty());
    EXPECT_FALSE(rig.Com(1).Attached());
    EXPECT_GE(rig.Clock().Now() - start, 500'000);
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(rig.Row(row), row == 5 ? " RTTY Output mode disabled" : "") << "row " << row;
    EXPECT_EQ(rig.Screen().CursorColumn(), 1);
    EXPECT_EQ(rig.Screen().CursorRow(), 6);
    EXPECT_TRUE(rig.Display().Closed());
    EXPECT_EQ(rig.Diagnostics(), std::vector<std::string>{"rttyoff: demonstration run (port 0): nothing was sent"});
}

class ReceiverModelTest : public ProgramTest, public ::testing::WithParamInterface<ReceiverCommands> {};

TEST_P(ReceiverModelTest, PutsTheModelsCommandsOnTheLine)
{
    const ReceiverCommands& c = GetParam();
    EXPECT_EQ(RunWith(1, c.model), 0);

    const auto& sent = rig.Com(1).Sent();
    const std::size_t split = AfterPause(sent);
    std::vector<std::uint8_t> before, after;
    for (std::size_t i = 0; i < sent.size(); ++i)
        (i < split ? before : after).push_back(sent[i].value);
    EXPECT_EQ(before, c.BeforePause());
    EXPECT_EQ(after, c.AfterPause());

    for (const auto& byte : sent) {
        EXPECT_EQ(byte.settings.Baud(), c.baud);
        EXPECT_EQ(byte.settings.dataBits, 8);
        EXPECT_EQ(byte.settings.parity, platform::pc::Parity::None);
        EXPECT_EQ(byte.settings.stopBits, 1);
    }
    // "X0" follows "H1" at once: every gap before the pause is one character time.
    const auto characterTime = sent.front().settings.CharacterTime();
    for (std::size_t i = 1; i < split; ++i)
        EXPECT_LT(sent[i].time - sent[i - 1].time, characterTime + 100);
    ASSERT_LT(split, sent.size());
    const auto gap = sent[split].time - sent[split - 1].time;
    EXPECT_GE(gap, 500'000);
    EXPECT_LE(gap, 520'000);

    EXPECT_EQ(rig.Row(5), " RTTY Output mode disabled");
    EXPECT_FALSE(PortOpen);  // closed by the exit chain
    EXPECT_EQ(rig.Machine().Uart(0).ModemControlRegister(), 0);
    EXPECT_EQ(rig.Com(1).DetachCount(), 0);  // the device itself stays until the process ends
}

INSTANTIATE_TEST_SUITE_P(Models, ReceiverModelTest,
    ::testing::Values(Model525Commands, Model535Commands), platform::testing::PrintedName());

// No receiver of this program speaks at another speed or framing: settings
// that name another model are not acted on, in a demonstration run either.
struct UnknownModelCase {
    std::uint8_t port;
    std::int16_t receiverType;
    const char* line;
};

void PrintTo(const UnknownModelCase& c, std::ostream* out)
{
    *out << "port " << int{c.port} << " model " << c.receiverType;
}

class UnknownModelTest : public ProgramTest, public ::testing::WithParamInterface<UnknownModelCase> {};

TEST_P(UnknownModelTest, TouchesNoPortSaysSoAtTheCursorAndEndsWith1)
{
    const UnknownModelCase& c = GetParam();
    rig.Screen().MoveCursor(1, 3);
    rig.Screen().PutGlyph('x');  // what the screen showed before stays
    rig.Screen().MoveCursor(1, 4);
    rig.Probe().StartTrace();

    EXPECT_EQ(RunWith(c.port, c.receiverType), 1);

    EXPECT_EQ(rig.Row(3), "x");
    EXPECT_EQ(rig.Row(4), c.line);
    EXPECT_EQ(rig.Screen().CursorRow(), 5);
    EXPECT_TRUE(rig.Probe().Trace().empty()) << "no UART or interrupt controller is touched";
    EXPECT_FALSE(rig.Com(1).Attached());
    EXPECT_FALSE(rig.Com(2).Attached());
    EXPECT_FALSE(PortOpen);
    EXPECT_TRUE(rig.Diagnostics().empty());
}

INSTANTIATE_TEST_SUITE_P(Models, UnknownModelTest,
    ::testing::Values(UnknownModelCase{1, 0, "Receiver model 0 is not known: nothing was sent"},
                      UnknownModelCase{1, 524, "Receiver model 524 is not known: nothing was sent"},
                      UnknownModelCase{2, 600, "Receiver model 600 is not known: nothing was sent"},
                      UnknownModelCase{1, -1, "Receiver model -1 is not known: nothing was sent"},
                      UnknownModelCase{1, -32768, "Receiver model -32768 is not known: nothing was sent"},
                      UnknownModelCase{0, 536, "Receiver model 536 is not known: nothing was sent"}),
    platform::testing::PrintedName());

TEST_F(ProgramTest, PortThatDoesNotAnswerReportsAtTheCursorWithoutClearing)
{
    rig.Com(1).RefuseAttach("in use by another program");
    rig.Screen().MoveCursor(1, 3);
    rig.Screen().PutGlyph('x');  // what the screen showed before stays
    rig.Screen().MoveCursor(4, 7);

    EXPECT_EQ(RunWith(1, 535), 1);

    EXPECT_EQ(rig.Row(3), "x");
    EXPECT_EQ(rig.Row(7), "   Com port failure");
    EXPECT_EQ(rig.Screen().CursorRow(), 8);
    EXPECT_EQ(rig.Row(5), "");
    EXPECT_EQ(rig.Machine().LineProblems(),
              std::vector<std::string>{"COM1: COM1 test line: in use by another program"});
}

// A byte that did not leave means the receiver may still be in RTTY output
// mode: the time-outs stay readable, no success is claimed, and the run ends
// with 1. A byte leaves only once the device took it and its output drained.
enum class LineFault : std::uint8_t {
    ClearToSendDrops,  // CTS goes off for good after `count` bytes
    BytesLost,         // the device hangs up with byte `count` + 1 in flight
    BytesRefused,      // the device takes no byte at all
};

struct DroppedBytesCase {
    const char* name;
    std::int16_t receiverType;
    LineFault fault;
    std::size_t count;
    std::vector<std::uint8_t> taken;  // by the device
    int timeouts;
};

void PrintTo(const DroppedBytesCase& c, std::ostream* out)
{
    *out << c.name;
}

class DroppedBytesTest : public ProgramTest, public ::testing::WithParamInterface<DroppedBytesCase> {};

TEST_P(DroppedBytesTest, KeepsTheTimeoutsAndSaysTheCommandsWereNotTaken)
{
    const DroppedBytesCase& c = GetParam();
    switch (c.fault) {
    case LineFault::ClearToSendDrops:
        rig.Com(1).DropClearToSendAfter(c.count);
        break;
    case LineFault::BytesLost:
        rig.Com(1).LoseBytesAfter(c.count);
        break;
    case LineFault::BytesRefused:
        rig.Com(1).RefuseBytes(true);
        break;
    }
    const auto start = rig.Clock().Now();

    EXPECT_EQ(RunWith(1, c.receiverType), 1);

    EXPECT_EQ(rig.Com(1).SentValues(), c.taken);
    EXPECT_EQ(TxDropCount, static_cast<std::int16_t>(c.timeouts));
    int row = 1;
    for (; row <= c.timeouts; ++row)
        EXPECT_EQ(rig.Row(row), "<<<TIMEOUT>>>") << "row " << row;
    EXPECT_EQ(rig.Row(row), "Receiver did not take the commands");
    for (++row; row <= 25; ++row)
        EXPECT_EQ(rig.Row(row), "") << "row " << row;
    EXPECT_FALSE(PortOpen);  // the exit chain ran
    // Each dropped byte waits its bounded time; the pause is still made, so
    // even a dead line ends within about a second.
    EXPECT_GE(rig.Clock().Now() - start, 500'000);
    EXPECT_LT(rig.Clock().Now() - start, 1'000'000);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DroppedBytesTest,
    ::testing::Values(
        DroppedBytesCase{"DeadLine525", 525, LineFault::ClearToSendDrops, 0, {}, 6},
        DroppedBytesCase{"DeadLine535", 535, LineFault::ClearToSendDrops, 0, {}, 9},
        DroppedBytesCase{"LastCommandLost525", 525, LineFault::ClearToSendDrops, 4, Model525Commands.First(4), 2},
        DroppedBytesCase{"OnlyTheLastTerminatorLost535", 535, LineFault::ClearToSendDrops, 8,
                         Model535Commands.First(8), 1},
        // The last byte taken and lost on its way: only the wait for the
        // transmitter to empty can tell.
        DroppedBytesCase{"TheLastByteLostInFlight525", 525, LineFault::BytesLost, 5, Commands525, 1},
        DroppedBytesCase{"TheLastByteLostInFlight535", 535, LineFault::BytesLost, 8, Commands535, 1},
        // The next-to-last lost: the last one waits for it in vain, and the
        // lost one is counted at the end.
        DroppedBytesCase{"TheLastTwoBytesLost535", 535, LineFault::BytesLost, 7, Model535Commands.First(8), 2},
        DroppedBytesCase{"DeviceTakesNothing525", 525, LineFault::BytesRefused, 0, {}, 6},
        DroppedBytesCase{"DeviceTakesNothing535", 535, LineFault::BytesRefused, 0, {}, 9}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ProgramTest, ReceiverChatteringAllTheTimeDoesNotDisturbTheRun)
{
    std::vector<std::uint8_t> chatter(20'000, 'R');
    rig.Com(1).Inject(chatter, 0);
    EXPECT_EQ(RunWith(1, 535), 0);
    EXPECT_EQ(rig.Com(1).SentValues(), Commands535);
    EXPECT_GT(RxCount, 200);  // the driver took bytes in all along
    EXPECT_EQ(rig.Row(5), " RTTY Output mode disabled");
}

TEST(StartUpTest, TheFirstRunAsksOnceAndEveryRunSendsTheSame)
{
    platform::testing::ScratchDirectory directory;
    platform::testing::InjectHour(11);
    const std::vector<std::uint8_t>& commands = Commands535;
    {
        platform::testing::Rig rig;
        for (const char* keys : {"c", "1\r", "535\r", "16\r"})
            rig.Type(keys);
        EXPECT_EQ(rig.Run([] { RunProgram(); }), 0);
        EXPECT_EQ(rig.Com(1).SentValues(), commands);
        EXPECT_EQ(rig.Row(5), " RTTY Output mode disabled");
        EXPECT_EQ(UseColor, 1);
    }
    EXPECT_EQ(directory.ReadFile("@MONITOR.DAT"), "C");
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), platform::testing::SettingsRecord(1, 535, 0, 5));
    {
        platform::testing::Rig rig;  // no keys: nothing may be asked
        EXPECT_EQ(rig.Run([] { RunProgram(); }), 0);
        EXPECT_EQ(rig.Com(1).SentValues(), commands);
        EXPECT_TRUE(rig.Diagnostics().empty());
    }
    platform::testing::InjectHour(std::nullopt);
    UseColor = 0;
    PortOpen = false;
    StationSettings = StationSettingsValues{};
}

// A cable with TX, RX and ground only: CTS never rises. With the handshake
// every byte times out; with no flow control the line reads CTS on and the
// commands go, each still waiting for the transmitter to empty.
struct ThreeWireCase {
    const char* name;
    platform::pc::FlowControl flow;
    int exitCode;
    std::size_t taken;
    const char* lastRow;
};

void PrintTo(const ThreeWireCase& c, std::ostream* out)
{
    *out << c.name;
}

class ThreeWireCableTest : public ::testing::TestWithParam<ThreeWireCase> {
protected:
    ~ThreeWireCableTest() override
    {
        PortOpen = false;
        StationSettings = StationSettingsValues{};
    }
};

TEST_P(ThreeWireCableTest, TheFlowControlDecidesWhetherTheCommandsWaitForCts)
{
    const ThreeWireCase& c = GetParam();
    auto cable = std::make_unique<MemorySerialLine>("three-wire cable");
    MemorySerialLine& line = *cable;
    line.HoldClearToSendOff(true);
    const std::unique_ptr<platform::pc::SerialLine> wired = platform::pc::WithFlowControl(std::move(cable), c.flow);
    platform::testing::Rig rig({.com1Line = wired.get()});
    StationSettings = StationSettingsValues{0, 1, 535, 0};

    EXPECT_EQ(rig.Run([] { RunMainSequence(); }), c.exitCode);
    EXPECT_EQ(line.Sent().size(), c.taken);
    EXPECT_EQ(rig.Row(c.taken == 0 ? 10 : 5), c.lastRow);
}

INSTANTIATE_TEST_SUITE_P(
    Flow, ThreeWireCableTest,
    ::testing::Values(ThreeWireCase{"Hard", platform::pc::FlowControl::Hard, 1, 0, "Receiver did not take the commands"},
                      ThreeWireCase{"None", platform::pc::FlowControl::None, 0, 9, " RTTY Output mode disabled"}),
    [](const auto& flow) { return std::string(flow.param.name); });

TEST_F(ProgramTest, TheProgramsModulesAllocateNothing)
{
    // A whole run on stored files: start-up steps and main sequence.
    platform::testing::ScratchDirectory directory;
    directory.WriteFile("@MONITOR.DAT", "C");
    directory.WriteFile("CONFIG.DAT", platform::testing::SettingsRecord(1, 535, 0, 5));
    std::optional<unsigned long long> atHalt;
    rig.OnHalt([&] { atHalt = platform::testing::AllocationCount(); });
    const unsigned long long before = platform::testing::AllocationCount();
    EXPECT_EQ(rig.Run([] { RunProgram(); }), 0);
    ASSERT_TRUE(atHalt.has_value());
    EXPECT_EQ(*atHalt - before, 0u);
    EXPECT_EQ(rig.Com(1).Sent().size(), 9u);
    UseColor = 0;
}

}  // namespace

// rttyoff.exe under Wine on a COM port: COM1 wired through Wine's mapping to
// a pretend receiver's pseudo-terminal, checked before the program runs.
// The bytes, their speed and framing, and the half-second pause are measured
// at the receiver. What a pseudo-terminal cannot show (DTR, RTS and CTS) is
// the comm serial line's own suite's, against a port held in memory.

#include "tests/e2e/windows/wine_fixture.h"
#include "testing/receiver_commands.h"
#include "testing/settings_record.h"

namespace wine_e2e {
namespace {

using platform::testing::ReceiverCommands;
using platform::testing::SettingsRecord;

class WineLineTest : public WineTest, public ::testing::WithParamInterface<ReceiverCommands> {};

TEST_P(WineLineTest, SendsTheCommandsAtTheModelsSpeedWithTheHalfSecondPause)
{
    const ReceiverCommands& model = GetParam();
    WineReceiver receiver;
    ASSERT_TRUE(WireComPortsTo(receiver));
    directory.WriteFile("CONFIG.DAT", SettingsRecord(1, model.model));
    directory.WriteFile("@MONITOR.DAT", "C");

    auto session = Start();
    ASSERT_TRUE(session->WaitForText(5, e2e::Disabled, WineTimeout)) << session->ScreenText();
    const auto status = session->WaitForExit(WineTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0) << session->StandardError();
    ASSERT_TRUE(receiver.WaitForClose());

    const auto& simulator = receiver.Simulator();
    std::vector<std::uint8_t> values;
    for (const auto& byte : simulator.Bytes())
        values.push_back(byte.value);
    ASSERT_EQ(values, model.bytes) << e2e::DescribeLine(simulator);
    const receiver_sim::LineSettingsSeen wanted{{}, model.baud, 8, 'N', 1, true};
    for (std::size_t index = 0; index < values.size(); ++index) {
        const auto* under = simulator.SettingsAt(index);
        ASSERT_NE(under, nullptr) << e2e::DescribeLine(simulator);
        EXPECT_EQ(under->Describe(), wanted.Describe()) << "byte " << index << "\n" << e2e::DescribeLine(simulator);
    }
    const auto& bytes = simulator.Bytes();
    const auto gap = bytes[model.beforePause].sinceFirst - bytes[model.LastBeforePause()].sinceFirst;
    EXPECT_GE(gap, e2e::ShortestPauseAccepted) << e2e::DescribeLine(simulator);
    EXPECT_LE(gap, e2e::LongestPauseAccepted) << e2e::DescribeLine(simulator);
    // The port's DCB is put back: the speed the check left, 4800 baud.
    ASSERT_FALSE(simulator.Settings().empty());
    EXPECT_EQ(simulator.Settings().back().baud, 4800u) << e2e::DescribeLine(simulator);
}

INSTANTIATE_TEST_SUITE_P(
    Models, WineLineTest,
    ::testing::Values(platform::testing::Model525Commands, platform::testing::Model535Commands),
    [](const ::testing::TestParamInfo<ReceiverCommands>& param) { return "Model" + std::to_string(param.param.model); });

TEST_F(WineTest, AMissingComPortGivesComPortFailure)
{
    ASSERT_TRUE(WireComPorts(NoCom1));
    directory.WriteFile("CONFIG.DAT", SettingsRecord(1, 535));
    directory.WriteFile("@MONITOR.DAT", "C");
    auto session = Start();
    ASSERT_TRUE(session->WaitForText(1, e2e::PortFailure, WineTimeout)) << session->ScreenText();
    const auto status = session->WaitForExit(WineTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 1);
    EXPECT_NE(session->StandardError().find("COM1: COM1: no such port"), std::string::npos)
        << session->StandardError();
}

}  // namespace
}  // namespace wine_e2e

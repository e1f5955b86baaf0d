// The main sequence on real parts: host time, the host serial bridge on a
// pseudo-terminal, and the pretend receiver reading the other side.

#include <gtest/gtest.h>

#include <vector>

#include "driver/test_receiver.h"
#include "driver/program.h"
#include "platform/pc/host_serial_line.h"
#include "platform/testing/rig.h"
#include "serial/com_port.h"
#include "settings/station_settings.h"
#include "tools/receiver_sim/receiver_simulator.h"

namespace {

using std::chrono::microseconds;

struct LineCase {
    std::int16_t receiverType;
    unsigned baud;
    std::vector<std::uint8_t> bytes;
    std::size_t lastBeforePause;
    bool chatter;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << "model " << c.receiverType << (c.chatter ? " with chatter" : "");
}

class ReceiverLineTest : public ::testing::TestWithParam<LineCase> {
protected:
    void TearDown() override
    {
        PortOpen = false;
        StationSettings = StationSettingsValues{};
    }
};

TEST_P(ReceiverLineTest, TheReceiverGetsTheCommandsAtTheModelsSpeed)
{
    const LineCase& c = GetParam();
    e2e::Receiver receiver(c.chatter);
    ASSERT_FALSE(receiver.DeviceName().empty());
    platform::pc::HostSerialLine line(receiver.DeviceName());
    int code = -1;
    {
        platform::testing::Rig rig(platform::testing::RigWiring{.com1Line = &line, .realTime = true});
        StationSettings = StationSettingsValues{0, 1, c.receiverType, 0};
        code = rig.Run([] { RunMainSequence(); });
        EXPECT_EQ(rig.Row(5), " RTTY Output mode disabled");
        EXPECT_EQ(rig.Screen().CursorRow(), 6);
    }  // the machine gives the device back, and the receiver sees the line close
    ASSERT_TRUE(receiver.WaitForClose());
    EXPECT_EQ(code, 0);

    const auto& simulator = receiver.Simulator();
    std::vector<std::uint8_t> received;
    for (const auto& byte : simulator.Bytes())
        received.push_back(byte.value);
    ASSERT_EQ(received, c.bytes);
    // While the program held the line it had one setting, the model's; then
    // the line got its own back. A byte the receiver only read after that
    // was sent before it, so only bytes read while the line was held count.
    const auto& settings = simulator.Settings();
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].baud, c.baud);
    EXPECT_EQ(settings[0].dataBits, 8u);
    EXPECT_EQ(settings[0].parity, 'N');
    EXPECT_EQ(settings[0].stopBits, 1u);
    EXPECT_TRUE(settings[0].raw);
    EXPECT_EQ(simulator.SettingsAt(0), &settings[0]);
    const auto& bytes = simulator.Bytes();
    const auto gap = bytes[c.lastBeforePause + 1].sinceFirst - bytes[c.lastBeforePause].sinceFirst;
    EXPECT_GE(gap, microseconds(500'000) - e2e::MeasurementSlack);
    EXPECT_LE(gap, microseconds(520'000));
    // The settings were put back when the line was given up.
    EXPECT_FALSE(simulator.Settings().back().raw);
    if (HasFailure()) {
        for (const auto& entry : receiver.Log())
            std::printf("receiver: %s\n", entry.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, ReceiverLineTest,
    ::testing::Values(LineCase{525, 1200, {0x48, 0x31, 0x58, 0x30, 0x48, 0x30}, 3, false},
                      LineCase{535, 4800, {0x48, 0x31, 0x0D, 0x58, 0x30, 0x0D, 0x48, 0x30, 0x0D}, 5, false},
                      LineCase{535, 4800, {0x48, 0x31, 0x0D, 0x58, 0x30, 0x0D, 0x48, 0x30, 0x0D}, 5, true}));

TEST(ReceiverLineAbsentTest, ADeviceThatIsMissingGivesComPortFailure)
{
    platform::pc::HostSerialLine line("/dev/rttyoff-no-such-device");
    platform::testing::Rig rig(platform::testing::RigWiring{.com1Line = &line, .realTime = true});
    StationSettings = StationSettingsValues{0, 1, 535, 0};
    EXPECT_EQ(rig.Run([] { RunMainSequence(); }), 0);
    EXPECT_EQ(rig.Row(1), "Com port failure");
    EXPECT_EQ(rig.Machine().LineProblems(),
              std::vector<std::string>{"COM1: /dev/rttyoff-no-such-device: no such device"});
    StationSettings = StationSettingsValues{};
    PortOpen = false;
}

}  // namespace

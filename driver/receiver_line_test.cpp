// The main sequence on real parts: host time, the host serial bridge on a
// pseudo-terminal, and the pretend receiver reading the other side.

#include <gtest/gtest.h>

#include <vector>

#include "testing/test_receiver.h"
#include "driver/program.h"
#include "platform/host/posix/serial_line.h"
#include "serial/com_port.h"
#include "settings/station_settings.h"
#include "testing/printed_name.h"
#include "testing/receiver_commands.h"
#include "testing/rig.h"
#include "tools/receiver_sim/receiver_simulator.h"

namespace {

struct LineCase {
    // Never null: PrintTo and the test body both dereference it without a check.
    const platform::testing::ReceiverCommands* model;
    bool chatter;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct, pointer included.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << "model " << c.model->model << (c.chatter ? " with chatter" : "");
}

class ReceiverLineTest : public ::testing::TestWithParam<LineCase> {
protected:
    void TearDown() override
    {
        // Both are globals that outlive the test, so an open flag or a chosen model would
        // otherwise carry over into the next case.
        PortOpen = false;
        StationSettings = StationSettingsValues{};
    }
};

TEST_P(ReceiverLineTest, TheReceiverGetsTheCommandsAtTheModelsSpeed)
{
    const LineCase& c = GetParam();
    e2e::Receiver receiver(c.chatter);
    ASSERT_FALSE(receiver.DeviceName().empty());
    platform::posix::HostSerialLine line(receiver.DeviceName());
    int code = -1;
    {
        // The rig only borrows the line, which is therefore declared outside this block and
        // outlives it.
        platform::testing::Rig rig(platform::testing::RigWiring{.com1Line = &line, .realTime = true});
        // Port 1 selects the line wired as COM1; port 0 would make a demonstration run that sends
        // nothing.
        StationSettings = StationSettingsValues{0, 1, c.model->model, 0};
        code = rig.Run([] { RunMainSequence(); });
        // The main sequence writes from column 2 of row 5, hence the leading blank, and the line
        // end leaves the cursor on row 6.
        EXPECT_EQ(rig.Row(5), " RTTY Output mode disabled");
        EXPECT_EQ(rig.Screen().CursorRow(), 6);
    }  // the machine gives the device back, and the receiver sees the line close
    ASSERT_TRUE(receiver.WaitForClose());
    EXPECT_EQ(code, 0);

    e2e::ExpectCommandsOnTheLine(receiver, *c.model);
    // In process, the receiver saw one setting while the line was held.
    EXPECT_EQ(receiver.Simulator().Settings().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ReceiverLineTest,
    ::testing::Values(LineCase{&platform::testing::Model525Commands, false},
                      LineCase{&platform::testing::Model535Commands, false},
                      LineCase{&platform::testing::Model535Commands, true}),
    platform::testing::PrintedName());

TEST(ReceiverLineAbsentTest, ADeviceThatIsMissingGivesComPortFailure)
{
    platform::posix::HostSerialLine line("/dev/rttyoff-no-such-device");
    platform::testing::Rig rig(platform::testing::RigWiring{.com1Line = &line, .realTime = true});
    StationSettings = StationSettingsValues{0, 1, 535, 0};
    EXPECT_EQ(rig.Run([] { RunMainSequence(); }), 1);
    // The port failure is written at the cursor without clearing the screen, so on a fresh rig it
    // lands on row 1 with no indent.
    EXPECT_EQ(rig.Row(1), "Com port failure");
    EXPECT_EQ(rig.Machine().LineProblems(),
              std::vector<std::string>{"COM1: /dev/rttyoff-no-such-device: no such device"});
    // No fixture here, so the globals are reset by hand.
    StationSettings = StationSettingsValues{};
    PortOpen = false;
}

}  // namespace

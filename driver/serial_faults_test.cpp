// A receiver that floods the port until the driver's ring overflows, on the
// emulated PC in virtual time. A run holds the port for about half a second,
// in which a UART takes at most some 250 characters; the ring's 4095 places
// fill only on a port held open for 8.5 s at 4800 baud. So the bus is held
// at the first byte's wait for CTS until the ring is full, and the main
// sequence runs as ever around it.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "driver/program.h"
#include "platform/pc/machine.h"
#include "serial/com_port.h"
#include "settings/station_settings.h"
#include "testing/receiver_commands.h"
#include "testing/rig.h"

namespace {

using platform::testing::Commands535;
using platform::testing::Model535Commands;
constexpr platform::Microseconds CharacterTime4800 = 2084;  // ten bits, rounded up
constexpr std::size_t Flood = 6000;
constexpr std::size_t RingContent = 4095;
constexpr std::uint16_t Com1ModemStatus = platform::pc::SerialPortBase[0] + platform::pc::UartRegister::ModemStatus;
constexpr platform::Microseconds HoldStep = 1000;
constexpr int DisabledRow = 5;

class FullRingTest : public ::testing::Test {
protected:
    void SetUp() override { PortOpen = false; }
    void TearDown() override
    {
        PortOpen = false;
        StationSettings = StationSettingsValues{};
    }

    platform::testing::Rig rig;
};

TEST_F(FullRingTest, ARingThatOverflowsLeavesTheCommandsAndTheScreenAlone)
{
    StationSettings = StationSettingsValues{0, 1, 535, 0};
    // Every byte receivable at once: the UART takes one each character time.
    rig.Com(1).Inject(std::vector<std::uint8_t>(Flood, 0x55), 0);
    std::size_t takenWhenFull = 0;
    rig.Probe().HoldBeforeAccess(Com1ModemStatus, [&] {
        while (!RxOverflow)
            rig.Machine().IdleUntil(rig.Clock().Now() + HoldStep);
        takenWhenFull = Flood - rig.Com(1).PendingReceive();
    });
    const int code = rig.Run([] { RunMainSequence(); });
    EXPECT_EQ(code, 0);

    // The ring holds its first 4095 bytes and dropped every one after.
    EXPECT_TRUE(RxOverflow);
    EXPECT_EQ(RxHead, static_cast<std::int16_t>(RingContent));
    EXPECT_EQ(RxCount, static_cast<std::int16_t>(RingContent));
    EXPECT_EQ(RxHighWater, static_cast<std::int16_t>(RingContent));
    EXPECT_GE(takenWhenFull, RingContent + 1);  // the first one dropped
    EXPECT_LE(takenWhenFull, RingContent + 2);
    // Bytes went on arriving and being dropped, each interrupt ended.
    EXPECT_GT(Flood - rig.Com(1).PendingReceive(), takenWhenFull + 200);
    EXPECT_EQ(rig.Machine().Pic().InService(), 0);

    // The commands unchanged, at the line's pace, with the pause between.
    const auto& sent = rig.Com(1).Sent();
    ASSERT_EQ(rig.Com(1).SentValues(), Commands535);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        const auto gap = sent[i].time - sent[i - 1].time;
        if (i == Model535Commands.beforePause) {
            EXPECT_GE(gap, 500'000);
            EXPECT_LT(gap, 500'000 + 2 * CharacterTime4800);
        } else {
            EXPECT_GE(gap, CharacterTime4800);
            EXPECT_LT(gap, CharacterTime4800 + 100);
        }
    }
    EXPECT_EQ(TxDropCount, 0);
    // The screen of every run: the flood has no say on it.
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(rig.Row(row), row == DisabledRow ? " RTTY Output mode disabled" : "") << "row " << row;
    EXPECT_FALSE(PortOpen);  // closed through the exit chain
    const std::size_t arrived = Flood - rig.Com(1).PendingReceive();
    std::printf("ring: %zu bytes arrived while open, %d stored, %zu dropped\n", arrived, RxCount,
                arrived - static_cast<std::size_t>(RxCount));
}

}  // namespace

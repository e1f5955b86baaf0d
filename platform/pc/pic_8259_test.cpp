/*
 * Drives the controller through its ports and request inputs, as a program and a device would, and
 * checks the mask, service bits, vectors and pending request that result. Each test builds its own
 * controller, and most first clear the power-on mask, since IRQ 3 and 4 start out masked.
 */
#include "platform/pc/pic_8259.h"

#include <gtest/gtest.h>

namespace platform::pc {
namespace {

constexpr std::uint8_t AllUnmasked = 0x00;

TEST(Pic8259Test, StartsAsTheBiosLeavesIt)
{
    Pic8259 pic;
    EXPECT_EQ(pic.Read(PicPort::Data), 0xB8);
    EXPECT_EQ(pic.VectorBase(), 0x08);
    pic.SetRequestLine(4, true);  // IRQ 4 is masked by the BIOS
    EXPECT_FALSE(pic.PendingRequest());
}

TEST(Pic8259Test, AnUnmaskedRequestIsAcknowledgedIntoServiceWithItsVector)
{
    Pic8259 pic;
    pic.Write(PicPort::Data, AllUnmasked);
    pic.SetRequestLine(4, true);
    ASSERT_EQ(pic.PendingRequest(), 4);
    // The vector is the base plus the line, 0x08 + 4, and the in-service bit is 1 << 4.
    EXPECT_EQ(pic.Acknowledge(4), 0x0C);
    EXPECT_EQ(pic.InService(), 0x10);
    // The input is still high, but the edge was taken: no second request.
    EXPECT_FALSE(pic.PendingRequest());
    pic.Write(PicPort::Command, PicCommand::NonSpecificEndOfInterrupt);
    EXPECT_EQ(pic.InService(), 0);
    EXPECT_FALSE(pic.PendingRequest());
    // A new edge is a new request.
    pic.SetRequestLine(4, false);
    pic.SetRequestLine(4, true);
    EXPECT_EQ(pic.PendingRequest(), 4);
}

TEST(Pic8259Test, InServiceBlocksItsOwnAndLowerLinesButNotHigherOnes)
{
    Pic8259 pic;
    pic.Write(PicPort::Data, AllUnmasked);
    pic.SetRequestLine(3, true);
    pic.Acknowledge(3);
    pic.SetRequestLine(4, true);
    EXPECT_FALSE(pic.PendingRequest());  // IRQ 4 is below IRQ 3
    pic.SetRequestLine(1, true);
    EXPECT_EQ(pic.PendingRequest(), 1);
    pic.Acknowledge(1);
    // Non-specific EOI ends the highest in service first.
    pic.Write(PicPort::Command, PicCommand::NonSpecificEndOfInterrupt);
    EXPECT_EQ(pic.InService(), 0x08);
    // The command byte is 0x20 | 0x40 | 3 = 0x63, which clears bit 3 alone.
    pic.Write(PicPort::Command, PicCommand::Ocw2EndOfInterrupt | PicCommand::Ocw2Specific | 3);
    EXPECT_EQ(pic.InService(), 0);
    // IRQ 4's edge stayed latched while IRQ 3 blocked it, so it surfaces without a new edge.
    EXPECT_EQ(pic.PendingRequest(), 4);
}

TEST(Pic8259Test, ARequestThatDropsBeforeAcknowledgeIsGone)
{
    Pic8259 pic;
    pic.Write(PicPort::Data, AllUnmasked);
    pic.SetRequestLine(4, true);
    // The request goes because Requests combines the latch with the current input level.
    pic.SetRequestLine(4, false);
    EXPECT_FALSE(pic.PendingRequest());
}

TEST(Pic8259Test, Ocw3SelectsWhichRegisterTheCommandPortReads)
{
    Pic8259 pic;
    pic.Write(PicPort::Data, AllUnmasked);
    pic.SetRequestLine(3, true);
    pic.SetRequestLine(4, true);
    pic.Acknowledge(3);
    // Acknowledge cleared IRQ 3's latch, so only IRQ 4's bit remains although both inputs are
    // high.
    EXPECT_EQ(pic.Read(PicPort::Command), 0x10);  // IRR after reset
    pic.Write(PicPort::Command, PicCommand::Ocw3 | PicCommand::Ocw3ReadRegister | PicCommand::Ocw3ReadInService);
    EXPECT_EQ(pic.Read(PicPort::Command), 0x08);
}

TEST(Pic8259Test, InitialisationSetsTheVectorBaseAndClearsTheMask)
{
    Pic8259 pic;
    // Single mode skips ICW3, so the two data writes that follow are taken as ICW2 and ICW4.
    pic.Write(PicPort::Command, PicCommand::Icw1 | PicCommand::Icw1NeedsIcw4 | PicCommand::Icw1Single);
    pic.Write(PicPort::Data, 0x70);  // ICW2
    pic.Write(PicPort::Data, 0x01);  // ICW4
    EXPECT_EQ(pic.VectorBase(), 0x70);
    EXPECT_EQ(pic.InterruptMask(), 0);
    // With initialisation done, the same port sets the mask again; 0xFE leaves only IRQ 0 open.
    pic.Write(PicPort::Data, 0xFE);  // an OCW1 again
    EXPECT_EQ(pic.InterruptMask(), 0xFE);
    pic.SetRequestLine(0, true);
    EXPECT_EQ(pic.Acknowledge(0), 0x70);
}

}  // namespace
}  // namespace platform::pc

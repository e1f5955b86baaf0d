/*
 * Drives a Uart8250 against an in-memory serial line and checks what a program would see in its
 * registers and what reaches the line. Time is simulated: each Read, Write and Update is handed a
 * moment in microseconds, so a test can look one microsecond before and exactly at an event. Tests
 * usually program the divisor and format first, since the character time derived from them sets
 * when bytes leave and arrive. Line faults such as refusal, late draining or loss are switched on
 * in the memory line, and their effect is read back through the status bits.
 */
#include "platform/pc/uart_8250.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testing/memory_serial_line.h"

namespace platform::pc {
namespace {

using testing::MemorySerialLine;

namespace Reg = UartRegister;

class Uart8250Test : public ::testing::Test {
protected:
    // Programs the line the way the BIOS does: DLAB, divisor, then the format.
    void Program(std::uint16_t divisor, std::uint8_t format)
    {
        // The latch must be open before the next two writes; with DLAB clear they would send a
        // character and set the interrupt enables instead. The format written last has bit 7 clear
        // in these tests, so it also closes the latch.
        uart.Write(Reg::LineControl, LineControlBit::DivisorLatchAccess, now);
        uart.Write(Reg::ReceiveBuffer, divisor & 0xFF, now);
        uart.Write(Reg::InterruptEnable, divisor >> 8, now);
        uart.Write(Reg::LineControl, format, now);
    }
    void Inject(std::vector<std::uint8_t> bytes) { line.Inject(bytes, now); }

    // Declared before the UART, which keeps a pointer to it: members are destroyed in reverse
    // order, so the line outlives its user.
    MemorySerialLine line;
    Uart8250 uart{&line};
    // No test advances this; later moments are written as offsets from it.
    Microseconds now = 1000;
};

TEST_F(Uart8250Test, TheDivisorLatchSharesOffsetsZeroAndOne)
{
    // Written while the latch is closed, so it reaches the enable register. Program then writes
    // the divisor's high byte, 0 for 96, to the same offset, and reading 0x0F afterwards shows
    // that this 0 went to the latch.
    uart.Write(Reg::InterruptEnable, 0xFF, now);
    Program(96, 0x03);
    EXPECT_EQ(uart.Read(Reg::InterruptEnable, now), 0x0F);  // IER has four bits
    uart.Write(Reg::LineControl, 0x83, now);
    EXPECT_EQ(uart.Read(Reg::ReceiveBuffer, now), 96);
    EXPECT_EQ(uart.Read(Reg::InterruptEnable, now), 0);
    uart.Write(Reg::LineControl, 0x03, now);
    EXPECT_EQ(uart.Read(Reg::InterruptEnable, now), 0x0F);
}

TEST_F(Uart8250Test, TheLineTakesNewSettingsWhenTheLatchCloses)
{
    uart.Write(Reg::LineControl, LineControlBit::DivisorLatchAccess, now);
    uart.Write(Reg::ReceiveBuffer, 24, now);
    // With the latch still open the half-written divisor has not been passed to the line.
    EXPECT_EQ(line.Settings().divisor, 0);
    uart.Write(Reg::LineControl, 0x1F, now);  // 8 bits, 2 stop, even parity
    // The high latch byte was left at 0, so the divisor is 24 and 115200 / 24 gives 4800.
    EXPECT_EQ(line.Settings().Baud(), 4800u);
    EXPECT_EQ(line.Settings().dataBits, 8);
    EXPECT_EQ(line.Settings().stopBits, 2);
    EXPECT_EQ(line.Settings().parity, Parity::Even);

    struct Case {
        std::uint8_t format;
        std::uint8_t dataBits;
        Parity parity;
    };
    // Bits 0-1 give the data bits less five, bit 3 turns parity on, bit 4 picks even and bit 5
    // makes the parity bit fixed. So 0x2B is 8 bits with mark, and 0x3B, which adds bit 4, is
    // space. The latch stays closed here: a format write alone must reach the line too.
    for (const Case& c : {Case{0x00, 5, Parity::None}, Case{0x0A, 7, Parity::Odd},
                          Case{0x2B, 8, Parity::Mark}, Case{0x3B, 8, Parity::Space}}) {
        uart.Write(Reg::LineControl, c.format, now);
        EXPECT_EQ(line.Settings().dataBits, c.dataBits);
        EXPECT_EQ(line.Settings().parity, c.parity);
    }
}

TEST_F(Uart8250Test, TheHoldingRegisterEmptiesOneCharacterTimeAfterAWrite)
{
    Program(96, 0x03);  // 1200 baud, 8N1: ten bits, 8334 us
    uart.Write(Reg::ReceiveBuffer, 'H', now);
    ASSERT_EQ(line.Sent().size(), 1u);
    // The line gets the byte at the moment of the write; the character time only delays the status
    // bits. Ten bits at 1200 baud take 8333.3 us, rounded up to 8334.
    EXPECT_EQ(line.Sent()[0].time, now);
    EXPECT_EQ(uart.Read(Reg::LineStatus, now + 8333) & LineStatusBit::TransmitterHoldingEmpty, 0);
    EXPECT_NE(uart.Read(Reg::LineStatus, now + 8334) & LineStatusBit::TransmitterHoldingEmpty, 0);
}

TEST_F(Uart8250Test, AByteWrittenWhileBusyWaitsForTheOneInFlight)
{
    Program(24, 0x03);  // 4800 baud: 2084 us
    uart.Write(Reg::ReceiveBuffer, '1', now);
    uart.Write(Reg::ReceiveBuffer, '2', now + 10);
    EXPECT_EQ(line.Sent().size(), 1u);
    uart.Update(now + 2084);
    ASSERT_EQ(line.Sent().size(), 2u);
    // The second byte starts when the first ends, not one character time after its own write at 10
    // us.
    EXPECT_EQ(line.Sent()[1].time, now + 2084);
}

// Masking with both bits and comparing with 0 demands that neither is set; comparing with the mask
// itself demands both.
constexpr std::uint8_t TransmitterIdle = LineStatusBit::TransmitterHoldingEmpty | LineStatusBit::TransmitterEmpty;

TEST_F(Uart8250Test, TheTransmitterStaysBusyUntilTheDeviceTakesTheByte)
{
    Program(24, 0x03);  // 4800 baud: 2084 us
    line.RefuseBytes(true);
    uart.Write(Reg::ReceiveBuffer, 'H', now);
    // Polled at every microsecond for 50 ms, the UART offers the byte again
    // at its own pace and never shows it gone.
    const Microseconds refusedUntil = now + 50'000;
    for (Microseconds t = now; t < refusedUntil; ++t)
        ASSERT_EQ(uart.Read(Reg::LineStatus, t) & TransmitterIdle, 0) << "at " << t - now;
    EXPECT_TRUE(line.Sent().empty());
    // Offers about a millisecond apart make some 50 calls in 50 ms, plus the one at the write. The
    // bounds leave room for a slightly slower pace but not for an offer at every read.
    EXPECT_GE(line.TransmitCalls(), 40u);
    EXPECT_LE(line.TransmitCalls(), 52u);

    // Once the device has room the byte goes, and its character time counts from then.
    line.RefuseBytes(false);
    for (Microseconds t = refusedUntil; line.Sent().empty() && t < refusedUntil + 10'000; ++t)
        uart.Update(t);
    ASSERT_EQ(line.SentValues(), std::vector<std::uint8_t>{'H'});
    const Microseconds takenAt = line.Sent()[0].time;
    EXPECT_LE(takenAt - refusedUntil, 1'000);
    EXPECT_EQ(uart.Read(Reg::LineStatus, takenAt + 2083) & TransmitterIdle, 0);
    EXPECT_EQ(uart.Read(Reg::LineStatus, takenAt + 2084) & TransmitterIdle, TransmitterIdle);
}

// A byte the device took leaves when its output has drained; until then,
// and for good when it was lost, THRE and TEMT stay clear. A device that
// passes its bytes on to a port elsewhere has THRE back as soon as it sent
// the byte, and TEMT once that port has sent it too.
struct OutputCase {
    const char* name;
    // Applied after the line is programmed and before the byte is written. A plain function
    // pointer is enough because the lambdas capture nothing.
    void (*fault)(MemorySerialLine&);
    Microseconds goneAfter;  // THRE, from the write; Forever: never
    Microseconds emptyAfter;  // TEMT
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const OutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class UartOutputTest : public Uart8250Test, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(UartOutputTest, TheTransmitterEmptiesOnlyOnceTheDeviceHasSentTheByte)
{
    const OutputCase& c = GetParam();
    Program(24, 0x03);
    c.fault(line);
    uart.Write(Reg::ReceiveBuffer, 'H', now);
    ASSERT_EQ(line.Sent().size(), 1u);
    // Well beyond the latest finite expectation, 32084 us plus the 1000 us allowed for polling, so
    // a bit not seen in this window counts as never set.
    constexpr Microseconds Watched = 200'000;
    Microseconds gone = Forever;
    Microseconds empty = Forever;
    for (Microseconds t = now; t < now + Watched && empty == Forever; ++t) {
        const std::uint8_t status = uart.Read(Reg::LineStatus, t);
        // Only the first sighting is kept; the loop goes on until TEMT appears as well.
        if ((status & LineStatusBit::TransmitterHoldingEmpty) != 0 && gone == Forever)
            gone = t - now;
        if ((status & LineStatusBit::TransmitterEmpty) != 0)
            empty = t - now;
        ASSERT_FALSE((status & LineStatusBit::TransmitterEmpty) != 0 &&
                     (status & LineStatusBit::TransmitterHoldingEmpty) == 0)
            << "TEMT without THRE at " << t - now;
    }
    for (const auto& [seen, expected] : {std::pair{gone, c.goneAfter}, std::pair{empty, c.emptyAfter}}) {
        if (expected == Forever) {
            EXPECT_EQ(seen, Forever);
        } else {
            EXPECT_GE(seen, expected);
            EXPECT_LE(seen, expected + 1'000);  // asked again at the UART's pace
        }
    }
    // The device is asked about its output at that pace, not at every read.
    EXPECT_LE(line.OutputCalls(), static_cast<std::size_t>(std::min(gone, Watched) / 1'000 + 2));
    // With TEMT seen at 32084 us this allows 32 + 2 = 34 questions; when it never comes, the
    // window caps the count at 202.
    EXPECT_LE(line.FarEndCalls(), static_cast<std::size_t>(std::min(empty, Watched) / 1'000 + 2));
}

// Times run from the write at 4800 baud: draining 5000 us late gives 2084 + 5000 = 7084 for both
// bits, while a far end taking 30000 us delays only TEMT, to 32084. The case names become part of
// the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Devices, UartOutputTest,
    ::testing::Values(OutputCase{"DrainsInItsCharacterTime", [](MemorySerialLine&) {}, 2084, 2084},
                      OutputCase{"DrainsLate", [](MemorySerialLine& line) { line.DrainLate(5'000); }, 7084, 7084},
                      OutputCase{"NeverDrains", [](MemorySerialLine& line) { line.DrainLate(Forever); }, Forever,
                                 Forever},
                      OutputCase{"LostInFlight", [](MemorySerialLine& line) { line.LoseBytesAfter(0); }, Forever,
                                 Forever},
                      OutputCase{"SentOnByTheFarEnd", [](MemorySerialLine& line) { line.PassOnToFarEnd(30'000); },
                                 2084, 32084},
                      OutputCase{"LostAtTheFarEnd",
                                 [](MemorySerialLine& line) { line.PassOnToFarEnd(30'000, true); }, 2084, Forever}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Uart8250Test, ReceivedBytesArriveOnePerCharacterTimeAndOverrun)
{
    Program(24, 0x03);
    Inject({'a', 'b', 'c'});
    // The first byte is taken at once; each further one has to wait 2084 us after the one before.
    uart.Update(now);
    EXPECT_EQ(uart.Read(Reg::LineStatus, now) & LineStatusBit::DataReady, LineStatusBit::DataReady);
    EXPECT_EQ(uart.Read(Reg::ReceiveBuffer, now), 'a');
    EXPECT_EQ(uart.Read(Reg::LineStatus, now + 2083) & LineStatusBit::DataReady, 0);
    // Not read in time: 'c' overwrites 'b'.
    uart.Update(now + 2084);
    uart.Update(now + 4168);
    // Kept in a variable because this read itself clears the overrun bit.
    const std::uint8_t status = uart.Read(Reg::LineStatus, now + 4168);
    EXPECT_NE(status & LineStatusBit::OverrunError, 0);
    EXPECT_EQ(uart.Read(Reg::ReceiveBuffer, now + 4168), 'c');
    EXPECT_EQ(uart.Read(Reg::LineStatus, now + 4168) & LineStatusBit::OverrunError, 0);  // cleared by reading
}

TEST_F(Uart8250Test, InterruptIdentificationFollowsTheDataSheetPriority)
{
    Program(24, 0x03);
    uart.Read(Reg::ModemStatus, now);  // the lines came up at power-on; take those deltas
    EXPECT_EQ(uart.Read(Reg::InterruptIdentification, now), InterruptIdentificationValue::NonePending);
    uart.Write(Reg::InterruptEnable, InterruptEnableBit::Implemented, now);
    // Enabling the transmitter interrupt with the register empty raises it.
    EXPECT_EQ(uart.Read(Reg::InterruptIdentification, now), InterruptIdentificationValue::TransmitterHoldingEmpty);
    // The read before this one reported the transmitter interrupt and thereby acknowledged it, so
    // it does not reappear among the causes below.
    EXPECT_EQ(uart.Read(Reg::InterruptIdentification, now), InterruptIdentificationValue::NonePending);

    Inject({'x', 'y'});
    uart.Update(now);
    uart.Update(now + 2084);  // overrun
    line.HoldClearToSendOff(true);
    // The same moment again: no further byte is due, but the changed CTS line gets sampled.
    // Overrun, unread data and a modem change are now pending together, and each register read
    // below removes one and uncovers the next in priority.
    uart.Update(now + 2084);
    EXPECT_EQ(uart.Read(Reg::InterruptIdentification, now + 2084), InterruptIdentificationValue::ReceiverLineStatus);
    uart.Read(Reg::LineStatus, now + 2084);
    EXPECT_EQ(uart.Read(Reg::InterruptIdentification, now + 2084), InterruptIdentificationValue::ReceivedDataAvailable);
    uart.Read(Reg::ReceiveBuffer, now + 2084);
    EXPECT_EQ(uart.Read(Reg::InterruptIdentification, now + 2084), InterruptIdentificationValue::ModemStatus);
    EXPECT_EQ(uart.Read(Reg::ModemStatus, now + 2084) & ModemStatusBit::DeltaClearToSend, ModemStatusBit::DeltaClearToSend);
    EXPECT_EQ(uart.Read(Reg::InterruptIdentification, now + 2084), InterruptIdentificationValue::NonePending);
}

TEST_F(Uart8250Test, Out2GatesTheInterruptLine)
{
    Program(24, 0x03);
    uart.Write(Reg::InterruptEnable, InterruptEnableBit::ReceivedDataAvailable, now);
    Inject({'x'});
    uart.Update(now);
    // The received byte is already a pending cause, but OUT2 is still clear; setting it raises the
    // line without a new event.
    EXPECT_FALSE(uart.InterruptRequest());
    uart.Write(Reg::ModemControl, ModemControlBit::Out2, now);
    EXPECT_TRUE(uart.InterruptRequest());
    uart.Read(Reg::ReceiveBuffer, now);
    EXPECT_FALSE(uart.InterruptRequest());
}

TEST_F(Uart8250Test, ModemControlDrivesTheLineAndLoopModeTurnsItInward)
{
    Program(24, 0x03);
    uart.Write(Reg::ModemControl, 0x0B, now);
    EXPECT_TRUE(line.ModemControl().dataTerminalReady);
    EXPECT_TRUE(line.ModemControl().requestToSend);
    // The mask keeps the four line levels and drops the delta bits below them.
    EXPECT_EQ(uart.Read(Reg::ModemStatus, now) & 0xF0, ModemStatusBit::ClearToSend | ModemStatusBit::DataSetReady |
                                                       ModemStatusBit::DataCarrierDetect);

    uart.Write(Reg::InterruptEnable, InterruptEnableBit::ReceivedDataAvailable, now);
    uart.Write(Reg::ModemControl, ModemControlBit::Loop | ModemControlBit::Out2 | ModemControlBit::RequestToSend, now);
    EXPECT_FALSE(line.ModemControl().requestToSend);  // the pins go inactive in loop mode
    // In loop mode RTS feeds CTS and OUT2 feeds DCD. DTR was left out of this write, so DSR reads
    // clear although the line itself had it set.
    EXPECT_EQ(uart.Read(Reg::ModemStatus, now) & 0xF0, ModemStatusBit::ClearToSend | ModemStatusBit::DataCarrierDetect);
    uart.Write(Reg::ReceiveBuffer, 'L', now);
    uart.Update(now + 2084);
    EXPECT_EQ(uart.Read(Reg::ReceiveBuffer, now + 2084), 'L');
    EXPECT_EQ(line.Sent().size(), 0u);
    EXPECT_FALSE(uart.InterruptRequest());
}

TEST_F(Uart8250Test, WithoutADeviceTheUartIsAbsentAndReadsFloatHigh)
{
    // The fixture has already built the UART, so this works only because the device is attached at
    // first use and not in the constructor.
    line.RefuseAttach("permission denied");
    for (std::uint8_t offset = 0; offset < 8; ++offset)
        EXPECT_EQ(uart.Read(offset, now), 0xFF);
    uart.Write(Reg::ReceiveBuffer, 'x', now);
    EXPECT_TRUE(line.Sent().empty());
    EXPECT_TRUE(uart.Absent());

    Uart8250 unwired(nullptr);
    EXPECT_EQ(unwired.Read(Reg::InterruptIdentification, now), 0xFF);
}

TEST_F(Uart8250Test, TheScratchRegisterHoldsWhatWasWritten)
{
    uart.Write(Reg::Scratch, 0x5A, now);
    // No programming is needed first: this register has its own offset, which DLAB does not
    // switch.
    EXPECT_EQ(uart.Read(Reg::Scratch, now), 0x5A);
}

}  // namespace
}  // namespace platform::pc

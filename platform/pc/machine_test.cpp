/*
 * Exercises the emulated PC through its ports, interrupt vectors and BIOS calls, as the serial
 * driver would use it, with serial lines held in memory and a virtual clock, so that times can be
 * compared to the microsecond. Most tests initialise a port through the BIOS call, then set the
 * UART's interrupt enable, OUT2 and the controller's mask, inject bytes on the line and count how
 * often a handler runs. That handler and its counters are globals, which a test using them resets
 * first. Further tests cover missing devices, waiting for a transmitter, and shutdown.
 */
#include "platform/pc/machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/memory_serial_line.h"
#include "testing/printed_name.h"
#include "testing/test_probe.h"
#include "testing/virtual_clock.h"

namespace platform::pc {
namespace {

using testing::MemorySerialLine;
using testing::VirtualClock;

class MachineTest : public ::testing::Test {
protected:
    // The probe is attached from the start but records accesses only for a test that starts a
    // trace.
    MachineTest() { machine.AttachProbe(&probe); }

    VirtualClock clock;
    MemorySerialLine com1{"line one"};
    MemorySerialLine com2{"line two"};
    testing::TestProbe probe;
    // Declared after the clock, the lines and the probe it refers to, so it is built after them
    // and destroyed before them.
    Machine machine{clock, &com1, &com2};
};

TEST_F(MachineTest, APortNoDeviceAnswersReadsFF)
{
    // 02F7h lies just below COM2's eight ports and 0400h just above COM1's, so a decoder that is
    // off by one shows up here.
    for (std::uint16_t port : {0x0000, 0x0002, 0x0378, 0x03F0, 0x02F7, 0x0400})
        EXPECT_EQ(machine.In(port), 0xFF) << std::hex << port;
}

TEST_F(MachineTest, EveryBusAccessCostsOneMicrosecond)
{
    // Nothing has been sent, so the line status polls find no busy transmitter to sleep on and
    // each costs exactly one BusCycle.
    const Microseconds start = clock.Now();
    for (int i = 0; i < 100; ++i)
        machine.In(0x3FD);
    EXPECT_EQ(clock.Now() - start, 100);
}

// Port 2 on a PC whose BIOS lists no COM2 uses COM1: the operator reads
// that it did, and why, besides any problem with COM1 itself.
struct FallbackCase {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    bool com1Refused;
    // Compared in order: the fallback of port 2 comes first, then COM1's own problem.
    std::vector<std::string> problems;
};

void PrintTo(const FallbackCase& c, std::ostream* out)
{
    *out << c.name;
}

class Com2FallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(Com2FallbackTest, SaysThatPort2UsesCom1AndWhy)
{
    const FallbackCase& c = GetParam();
    VirtualClock clock;
    MemorySerialLine com1{"line one"};
    MemorySerialLine com2{"line two"};
    com2.SetFitted(false);
    if (c.com1Refused)
        com1.RefuseAttach("in use by another program");
    Machine machine(clock, &com1, &com2);
    // What the driver does for port 2: COM2's entry, then COM1's port.
    ASSERT_EQ(machine.ReadBiosDataWord(2), 0);
    // The zero entry alone is not the fallback; touching a COM1 register after asking for it is
    // what the driver does when it falls back.
    machine.In(0x3FA);
    EXPECT_EQ(machine.LineProblems(), c.problems);
}

INSTANTIATE_TEST_SUITE_P(
    Wirings, Com2FallbackTest,
    ::testing::Values(FallbackCase{"Com1Works", false, {"port 2 uses COM1: COM2's device line two is missing"}},
                      FallbackCase{"Com1InUse", true,
                                   {"port 2 uses COM1: COM2's device line two is missing",
                                    "COM1: line one: in use by another program"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MachineWiringTest, TheBiosListsOnlyFittedPorts)
{
    VirtualClock clock;
    MemorySerialLine com1, com2;
    com2.SetFitted(false);
    Machine machine(clock, &com1, &com2);
    // The offsets count bytes and the entries are words, so 0, 2 and 4 are the first three ports;
    // the last has no UART here and reads 0 like the unfitted one.
    EXPECT_EQ(machine.ReadBiosDataWord(0), 0x3F8);
    EXPECT_EQ(machine.ReadBiosDataWord(2), 0);
    EXPECT_EQ(machine.ReadBiosDataWord(4), 0);
}

struct BiosCase {
    // Bits 7 to 5 choose the speed, 4 and 3 the parity, 2 the stop bits, 1 and 0 the data bits.
    // For example 5Eh is 010 11 1 10: 300 baud, even parity, two stop bits, seven data bits, and
    // 115200 / 300 gives divisor 384.
    std::uint8_t parameters;
    std::uint16_t divisor;
    std::uint8_t dataBits;
    Parity parity;
    std::uint8_t stopBits;
};

void PrintTo(const BiosCase& c, std::ostream* out)
{
    *out << "parameters " << int(c.parameters);
}

class BiosComInitTest : public MachineTest, public ::testing::WithParamInterface<BiosCase> {};

TEST_P(BiosComInitTest, ProgramsTheDivisorAndLineFormatFromTheParameterByte)
{
    const BiosCase& c = GetParam();
    // Set beforehand, so that the zero read back below can only come from the call clearing it.
    machine.Out(0x3F9, 0x01);  // the BIOS turns the UART's interrupts off
    machine.BiosComInit(0, c.parameters);
    EXPECT_EQ(com1.Settings().divisor, c.divisor);
    EXPECT_EQ(com1.Settings().dataBits, c.dataBits);
    EXPECT_EQ(com1.Settings().parity, c.parity);
    EXPECT_EQ(com1.Settings().stopBits, c.stopBits);
    EXPECT_EQ(machine.Uart(0).InterruptEnableRegister(), 0);
    // The low five bits of the parameter byte have the layout of the line control register. Bit 7
    // must read back clear too: left set, it would keep the divisor latch mapped over the data and
    // interrupt enable ports.
    EXPECT_EQ(machine.In(0x3FB), c.parameters & 0x1F);
}

INSTANTIATE_TEST_SUITE_P(Speeds, BiosComInitTest,
    ::testing::Values(BiosCase{0x83, 96, 8, Parity::None, 1}, BiosCase{0xC3, 24, 8, Parity::None, 1},
                      BiosCase{0x5E, 384, 7, Parity::Even, 2}, BiosCase{0xEB, 12, 8, Parity::Odd, 1},
                      BiosCase{0x03, 1047, 8, Parity::None, 1}, BiosCase{0xB3, 48, 8, Parity::None, 1}),
    testing::PrintedName());

TEST_F(MachineTest, TheBiosCallsAccessesAreMarkedInTheTrace)
{
    probe.StartTrace();
    machine.BiosComInit(1, 0xC3);
    // An empty trace would let the loop below pass without checking anything.
    ASSERT_FALSE(probe.Trace().empty());
    for (const BusAccess& access : probe.Trace()) {
        EXPECT_TRUE(access.byBios);
        EXPECT_GE(access.port, 0x2F8);
        EXPECT_LE(access.port, 0x2FF);
    }
    EXPECT_EQ(com2.Settings().Baud(), 4800u);
}

// The handler takes no arguments, so it finds its machine and leaves its results through these
// globals.
int handlerEntries = 0;
bool interruptsEnabledInHandler = true;
Machine* handlerMachine = nullptr;

void ReceiveHandler()
{
    ++handlerEntries;
    interruptsEnabledInHandler = handlerMachine->InterruptsEnabled();
    // Reading the data port takes the byte and so withdraws the UART's request.
    handlerMachine->In(0x3F8);
    // End of interrupt: until it is written, the in-service bit of IRQ 4 holds back IRQ 4 to 7.
    handlerMachine->Out(0x20, 0x20);
}

// Everything a received byte needs to reach the processor as interrupt 0Ch.
struct DeliveryCase {
    // The one condition the case leaves out, also used as the test's name; "Nothing" is the case
    // where the interrupt must arrive.
    const char* missing;
    bool receiveEnabled;
    bool out2;
    bool unmasked;
    bool interruptsEnabled;
    bool byteReceived;
};

void PrintTo(const DeliveryCase& c, std::ostream* out)
{
    *out << c.missing;
}

class InterruptDeliveryTest : public MachineTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(InterruptDeliveryTest, TakesTheInterruptOnlyWhenEveryConditionHolds)
{
    const DeliveryCase& c = GetParam();
    handlerEntries = 0;
    handlerMachine = &machine;
    machine.SetVector(0x0C, ReceiveHandler);
    // Must come before the interrupt enable is written, because the BIOS call clears that
    // register.
    machine.BiosComInit(0, 0xC3);
    machine.Out(0x3F9, c.receiveEnabled ? 0x01 : 0x00);
    machine.Out(0x3FC, c.out2 ? 0x08 : 0x00);
    // A set bit masks its level. A8h and B8h differ only in bit 4, COM1's IRQ 4, which arrives at
    // vector 08h + 4 = 0Ch.
    machine.Out(0x21, c.unmasked ? 0xA8 : 0xB8);
    if (!c.interruptsEnabled)
        machine.DisableInterrupts();
    if (c.byteReceived) {
        const std::vector<std::uint8_t> byte{'R'};
        com1.Inject(byte, clock.Now());
    }
    machine.Service();

    const bool expected = c.receiveEnabled && c.out2 && c.unmasked && c.interruptsEnabled && c.byteReceived;
    EXPECT_EQ(handlerEntries, expected ? 1 : 0) << "missing: " << c.missing;
    if (expected) {
        EXPECT_FALSE(interruptsEnabledInHandler);
        EXPECT_TRUE(machine.InterruptsEnabled());  // restored on return
        EXPECT_EQ(machine.Pic().InService(), 0);
    }
}

std::string DeliveryCaseName(const ::testing::TestParamInfo<DeliveryCase>& param)
{
    return param.param.missing;
}

INSTANTIATE_TEST_SUITE_P(Conditions, InterruptDeliveryTest,
    ::testing::Values(DeliveryCase{"Nothing", true, true, true, true, true},
                      DeliveryCase{"ReceiveInterruptEnable", false, true, true, true, true},
                      DeliveryCase{"Out2", true, false, true, true, true},
                      DeliveryCase{"MaskBit", true, true, false, true, true},
                      DeliveryCase{"InterruptFlag", true, true, true, false, true},
                      DeliveryCase{"ReceivedByte", true, true, true, true, false}),
    DeliveryCaseName);

TEST_F(MachineTest, PollingABusyTransmitterIdlesUntilItsCharacterHasGoneOut)
{
    // With and without a byte arriving half-way through the character: its
    // interrupt is still taken at its time, inside the wait.
    for (const bool byteArrives : {false, true}) {
        SCOPED_TRACE(byteArrives ? "a byte arrives during the wait" : "a quiet line");
        handlerEntries = 0;
        handlerMachine = &machine;
        machine.SetVector(0x0C, ReceiveHandler);
        machine.BiosComInit(0, 0xC3);  // 4800 baud, 8N1
        machine.Out(0x3F9, 0x01);
        machine.Out(0x3FC, 0x08);
        machine.Out(0x21, 0xA8);
        // An 8N1 character is ten bits with its start and stop bits, about 2083 us at 4800 baud.
        const Microseconds characterTime = com1.Settings().CharacterTime();
        machine.Out(0x3F8, 'H');
        const Microseconds handedOver = clock.Now();
        if (byteArrives) {
            const std::vector<std::uint8_t> byte{'R'};
            com1.Inject(byte, handedOver + characterTime / 2);
        }
        // Started after 'H' is written, so a data port access in the trace is the handler's read
        // and not that write.
        probe.StartTrace();
        int reads = 0;
        while ((machine.In(0x3FD) & 0x20) == 0)
            ++reads;
        // An arriving byte may end the sleep early and cost one more poll, hence the higher bound.
        EXPECT_LE(reads, byteArrives ? 3 : 2);  // not one read for each microsecond of the character
        EXPECT_GE(clock.Now() - handedOver, characterTime);
        EXPECT_LE(clock.Now() - handedOver, characterTime + 3 * BusCycle);
        EXPECT_EQ(handlerEntries, byteArrives ? 1 : 0);
        for (const BusAccess& access : probe.Trace()) {
            if (access.port == 0x3F8) {  // the handler's read of the received byte
                EXPECT_GE(access.time, handedOver + characterTime / 2);
                EXPECT_LE(access.time, handedOver + characterTime / 2 + 2 * BusCycle);
            }
        }
    }
}

// The ways a transmitter stalls on the host, where no character end is known.
struct StallCase {
    const char* name;
    void (*stall)(MemorySerialLine&);
};

void PrintTo(const StallCase& c, std::ostream* out)
{
    *out << c.name;
}

class StalledTransmitterTest : public MachineTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledTransmitterTest, PollingItStillCostsOneMicrosecondARead)
{
    machine.BiosComInit(0, 0xC3);
    GetParam().stall(com1);
    machine.Out(0x3F8, 'H');
    // Moves the clock without servicing the machine, so the polls below begin when the character's
    // computed end is already past.
    clock.Advance(com1.Settings().CharacterTime());  // past the character's own time
    const Microseconds start = clock.Now();
    // 60h covers both transmitter empty bits, holding register and shift register. With no end to
    // sleep until, each read must return still busy after one bus cycle; a sleep here might never
    // finish.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(machine.In(0x3FD) & 0x60, 0);
    EXPECT_EQ(clock.Now() - start, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, StalledTransmitterTest,
    ::testing::Values(StallCase{"DeviceRefusesTheByte", [](MemorySerialLine& line) { line.RefuseBytes(true); }},
                      StallCase{"OutputDrainingPastItsTime", [](MemorySerialLine& line) { line.DrainLate(Forever); }},
                      StallCase{"ByteLost", [](MemorySerialLine& line) { line.LoseBytesAfter(0); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(MachineTest, AtShutdownAByteTheDeviceNeverTookIsNotWrittenLate)
{
    // COM2 has a slow character on the wire, which shutdown waits for; COM1's
    // device refuses its byte until, during that wait, it could take it.
    machine.BiosComInit(0, 0xC3);
    machine.BiosComInit(1, 0x03);  // 110 baud: 100 ms a character
    com1.RefuseBytes(true);
    machine.Out(0x3F8, 'H');
    machine.Out(0x2F8, 'X');
    // The byte was refused when written; from here on the device would take it, so an empty Sent
    // shows that the wait in Shutdown did not hand it over.
    com1.RefuseBytes(false);
    const Microseconds start = clock.Now();
    machine.Shutdown();
    EXPECT_TRUE(com1.Sent().empty());
    EXPECT_EQ(com2.SentValues(), std::vector<std::uint8_t>{'X'});
    EXPECT_GE(clock.Now() - start, com2.Settings().CharacterTime() - 10);  // the taken one finished
    EXPECT_EQ(com1.DetachCount(), 1);
}

TEST_F(MachineTest, AnInterruptHeldOffByCliArrivesAtSti)
{
    handlerEntries = 0;
    handlerMachine = &machine;
    machine.SetVector(0x0C, ReceiveHandler);
    machine.BiosComInit(0, 0xC3);
    machine.DisableInterrupts();
    machine.Out(0x3F9, 0x01);
    machine.Out(0x3FC, 0x08);
    machine.Out(0x21, 0xA8);
    const std::vector<std::uint8_t> byte{'R'};
    com1.Inject(byte, clock.Now());
    machine.Service();
    EXPECT_EQ(handlerEntries, 0);
    // No Service call follows: enabling interrupts must itself deliver the request, which stayed
    // pending because the byte was not read.
    machine.EnableInterrupts();
    EXPECT_EQ(handlerEntries, 1);
}

TEST_F(MachineTest, AnUnclaimedInterruptIsMaskedAndEndedAsTheBiosDoes)
{
    // No handler is set on vector 0Ch, so the machine's own default takes the interrupt. Bit 4 of
    // the mask starts clear with A8h and must end up set.
    machine.BiosComInit(0, 0xC3);
    machine.Out(0x3F9, 0x01);
    machine.Out(0x3FC, 0x08);
    machine.Out(0x21, 0xA8);
    const std::vector<std::uint8_t> bytes{'a', 'b'};
    com1.Inject(bytes, clock.Now());
    machine.Service();
    EXPECT_EQ(machine.Pic().InterruptMask() & 0x10, 0x10);
    EXPECT_EQ(machine.Pic().InService(), 0);
}

TEST_F(MachineTest, IdlingInVirtualTimeStillTakesInBytes)
{
    handlerEntries = 0;
    handlerMachine = &machine;
    machine.SetVector(0x0C, ReceiveHandler);
    machine.BiosComInit(0, 0xC3);
    machine.Out(0x3F9, 0x01);
    machine.Out(0x3FC, 0x08);
    machine.Out(0x21, 0xA8);
    const std::vector<std::uint8_t> bytes(100, 'R');
    com1.Inject(bytes, clock.Now());
    // A hundred ten-bit characters take about 208 ms at 4800 baud, well inside the 500 ms.
    const Microseconds deadline = clock.Now() + 500'000;
    // IdleUntil returns at each device event, so one call need not reach the deadline; the last
    // must end exactly on it.
    while (clock.Now() < deadline)
        machine.IdleUntil(deadline);
    EXPECT_EQ(handlerEntries, 100);
    EXPECT_EQ(clock.Now(), deadline);
}

}  // namespace
}  // namespace platform::pc

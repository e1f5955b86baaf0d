/*
 * Drives the serial driver against a simulated PC and checks its module-level state together with
 * the bus accesses it causes. Many tests open the port, start a trace, do one thing and count what
 * the trace holds, so the place of StartTrace decides what is counted. The driver's state is
 * global and outlives a rig, so it is put into its closed state for each test by the fixture, or
 * by the tests that build their own rig. Received bytes are injected into a line in memory with
 * arrival times on the rig's clock, and reach the interrupt routine while the program pauses.
 */
#include "serial/com_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/pc_hardware.h"
#include "platform/pc/serial_line.h"
#include "testing/memory_serial_line.h"
#include "testing/printed_name.h"
#include "testing/rig.h"

namespace {

using platform::pc::BusAccess;

// ComOpen takes the line from the high byte of the base plus 1: 3F8h gives IRQ 4, vector 0Ch and
// mask bit 10h, 2F8h gives IRQ 3, vector 0Bh and mask bit 08h.
constexpr std::uint16_t Com1 = 0x3F8;
constexpr std::uint16_t Com2 = 0x2F8;
// A set bit in the 8259's mask blocks its line, so an open port shows its bit clear and a closed
// one shows it set.
constexpr std::uint16_t MaskPort = 0x21;
constexpr std::uint16_t CommandPort = 0x20;

class ComPortTest : public ::testing::Test {
protected:
    // A derived fixture can hand in its own wiring, since the rig is built here, before SetUp
    // runs.
    explicit ComPortTest(platform::testing::RigWiring wiring = {}) : rig(wiring) {}

    void SetUp() override
    {
        PortOpen = false;  // the driver's state outlives the previous test's machine
        // Comes after the flag is cleared: with PortOpen still true it would run ComClose, which
        // would write to this new machine's ports and install a vector saved on the previous one.
        ComReset();
    }
    // Clears the flag without a close, so that a test stopped by a failed assertion before its own
    // ComClose leaves no port marked open.
    void TearDown() override { PortOpen = false; }

    platform::testing::Rig rig;

    // Accesses marked as the BIOS's are left out, so an index into the result follows the order of
    // the driver's own reads and writes.
    std::vector<BusAccess> ProgramAccesses() const
    {
        std::vector<BusAccess> accesses;
        for (const BusAccess& access : rig_probe().Trace())
            if (!access.byBios)
                accesses.push_back(access);
        return accesses;
    }
    // The cast lets the const helpers reach Probe(); they only read its trace.
    const platform::testing::TestProbe& rig_probe() const { return const_cast<platform::testing::Rig&>(rig).Probe(); }

    // A negative value matches whatever was read or written. The default is -1 and not 0 because 0
    // is a value a register can hold.
    long Count(std::uint16_t port, bool write, int value = -1) const
    {
        const auto& trace = rig_probe().Trace();
        return std::count_if(trace.begin(), trace.end(), [&](const BusAccess& a) {
            return !a.byBios && a.port == port && a.write == write && (value < 0 || a.value == value);
        });
    }
    // Unlike Count, this takes in the BIOS's accesses too, so false means that no port at all was
    // written since the trace began.
    bool AnyWrite() const
    {
        const auto& trace = rig_probe().Trace();
        return std::any_of(trace.begin(), trace.end(), [](const BusAccess& a) { return a.write; });
    }
};

// Only its address matters: the tests look for it in SavedExitHandler while the port is open and
// in ExitHandler after the close.
void PreviousExitHandler()
{
}

// The parameter byte that reaches the BIOS, and the port it is asked for.
struct OpenCase {
    std::uint16_t port;
    std::uint16_t baud;
    char parity;
    std::uint16_t dataBits;
    std::uint16_t stopBits;
    // The sum of four fields: 300 baud (40h), even parity (18h), two stop bits (04h) and seven
    // data bits (02h) make 5Eh.
    std::uint16_t expectedParameters;
    // The BIOS counts ports from 0 and ComOpen passes PortIndex - 1, so COM2 is expected as 1.
    std::uint16_t expectedBiosPort;
};

// GoogleTest finds this overload by argument-dependent lookup and shows its text for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << "port " << c.port << " " << c.baud << " " << c.parity << c.dataBits << c.stopBits;
}

class ComOpenParameterTest : public ComPortTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ComOpenParameterTest, BuildsTheBiosParameterByte)
{
    const OpenCase& c = GetParam();
    ASSERT_TRUE(ComOpen(c.port, c.baud, c.parity, c.dataBits, c.stopBits));
    const auto& call = rig.Machine().LastBiosComInit();
    // The call is dereferenced below, so an open that never reached the BIOS has to stop the test
    // here.
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->parameters, c.expectedParameters);
    EXPECT_EQ(call->portNumber, c.expectedBiosPort);
    ComClose();
}

// Several rows show what ComOpen makes of values it does not know. A speed outside the table takes
// the last row's code, E0h; a parity letter other than E or O in either case adds no bits; data
// bits other than 7 count as 8, and stop bits other than 2 count as 1. So 2400 baud with five data
// bits gives A0h + 03h = A3h.
INSTANTIATE_TEST_SUITE_P(WorkedExamplesAndFallbacks, ComOpenParameterTest,
    ::testing::Values(
        OpenCase{1, 1200, 'N', 8, 1, 0x83, 0},
        OpenCase{2, 4800, 'N', 8, 1, 0xC3, 1},
        OpenCase{1, 300, 'E', 7, 2, 0x5E, 0},
        OpenCase{1, 9600, 'O', 8, 1, 0xEB, 0},
        OpenCase{1, 110, 'N', 8, 1, 0x03, 0},
        OpenCase{1, 19200, 'N', 8, 1, 0xE3, 0},   // not in the table: 9600
        OpenCase{1, 0, 'N', 8, 1, 0xE3, 0},
        OpenCase{1, 2400, 'e', 8, 1, 0xBB, 0},
        OpenCase{1, 2400, 'o', 8, 1, 0xAB, 0},
        OpenCase{1, 2400, 'n', 8, 1, 0xA3, 0},
        OpenCase{1, 2400, 'M', 8, 1, 0xA3, 0},
        OpenCase{1, 2400, 'S', 8, 1, 0xA3, 0},
        OpenCase{1, 2400, 'N', 5, 1, 0xA3, 0},
        OpenCase{1, 2400, 'N', 6, 1, 0xA3, 0},
        OpenCase{1, 2400, 'N', 8, 0, 0xA3, 0},
        OpenCase{1, 2400, 'N', 8, 3, 0xA3, 0},
        OpenCase{0, 1200, 'N', 8, 1, 0x83, 0},    // port 0 and 3 open COM1
        OpenCase{3, 1200, 'N', 8, 1, 0x83, 0}),
    platform::testing::PrintedName());

TEST_F(ComPortTest, OpenHooksCom1AndCloseGivesEverythingBack)
{
    ExitHandler = PreviousExitHandler;
    const InterruptHandler originalVector = GetInterruptVector(0x0C);
    const std::uint8_t originalMask = rig.Machine().Pic().InterruptMask();

    ASSERT_TRUE(ComOpen(1, 1200, 'N', 8, 1));
    EXPECT_TRUE(PortOpen);
    EXPECT_EQ(PortIndex, 1);
    EXPECT_EQ(PortBase, Com1);
    EXPECT_EQ(PortIrq, 4);
    EXPECT_EQ(GetInterruptVector(0x0C), &ComReceiveInterrupt);
    EXPECT_EQ(ExitHandler, &ComClose);
    EXPECT_EQ(SavedExitHandler, &PreviousExitHandler);
    EXPECT_EQ(rig.Machine().Pic().InterruptMask() & 0x10, 0);
    EXPECT_EQ(rig.Machine().Uart(0).InterruptEnableRegister(), 0x01);
    // OUT2 lets the UART's interrupt output through to the 8259 on a PC; without it received bytes
    // would raise no interrupt.
    EXPECT_NE(rig.Machine().Uart(0).ModemControlRegister() & 0x08, 0);
    EXPECT_EQ(rig.Machine().Uart(0).Settings().Baud(), 1200u);
    // ComOpen programs the UART and the 8259 with interrupts disabled and has to enable them again
    // before it returns.
    EXPECT_TRUE(rig.Machine().InterruptsEnabled());

    ComClose();
    EXPECT_FALSE(PortOpen);
    EXPECT_EQ(GetInterruptVector(0x0C), originalVector);
    // ComClose sets the line's mask bit and does not restore the mask found at the open, so bit
    // 10h is expected whatever the original mask held.
    EXPECT_EQ(rig.Machine().Pic().InterruptMask(), originalMask | 0x10);
    EXPECT_EQ(rig.Machine().Uart(0).InterruptEnableRegister(), 0x00);
    EXPECT_EQ(rig.Machine().Uart(0).ModemControlRegister(), 0x00);
    EXPECT_EQ(ExitHandler, &PreviousExitHandler);
}

TEST_F(ComPortTest, Port2OpensCom2OnItsOwnLine)
{
    ASSERT_TRUE(ComOpen(2, 4800, 'N', 8, 1));
    EXPECT_EQ(PortIndex, 2);
    EXPECT_EQ(PortBase, Com2);
    EXPECT_EQ(PortIrq, 3);
    EXPECT_EQ(GetInterruptVector(0x0B), &ComReceiveInterrupt);
    EXPECT_EQ(rig.Machine().Pic().InterruptMask() & 0x08, 0);
    EXPECT_EQ(rig.Machine().Uart(1).Settings().Baud(), 4800u);
    ComClose();
}

// Builds its own rig because the fixture's default wiring does not describe a machine without
// COM2, and so repeats the fixture's reset by hand.
TEST(ComPortWiringTest, Port2WithoutCom2InTheBiosOpensCom1)
{
    platform::testing::Rig rig(platform::testing::RigWiring{.com1Fitted = true, .com2Fitted = false});
    PortOpen = false;
    ComReset();
    // This is the word ComOpen would use for port 2 (2 * 2 - 2 = 2); zero there makes it choose
    // port 1.
    ASSERT_EQ(ReadBiosDataWord(2), 0);
    ASSERT_TRUE(ComOpen(2, 4800, 'N', 8, 1));
    EXPECT_EQ(PortIndex, 1);
    EXPECT_EQ(PortBase, Com1);
    EXPECT_EQ(rig.Machine().LastBiosComInit()->portNumber, 0);
    ComClose();
    PortOpen = false;
}

// With no COM1 listed the base word is 0, so the identification register is looked for at port 0 +
// 2. The open has to fail at that read, before the exit chain or the vector changes.
TEST(ComPortWiringTest, NoCom1InTheBiosFailsThePresenceTest)
{
    platform::testing::Rig rig(platform::testing::RigWiring{.com1Fitted = false, .com2Fitted = false});
    PortOpen = false;
    ComReset();
    EXPECT_FALSE(ComOpen(1, 1200, 'N', 8, 1));
    EXPECT_EQ(PortBase, 0);
    EXPECT_FALSE(PortOpen);
    EXPECT_EQ(ExitHandler, nullptr);
    const auto problems = rig.Machine().LineProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "COM1: COM1 test line: no such device");
}

TEST_F(ComPortTest, PresenceTestFailureChangesNothingButThePortFields)
{
    // Both values have bits set among 3 to 7, which an 8250 keeps at 0: C1h sets bits 6 and 7, as
    // a 16550 with its FIFOs on does, and FFh is what an empty bus reads.
    for (const std::uint8_t identification : {std::uint8_t{0xC1}, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(identification));
        ExitHandler = PreviousExitHandler;
        const InterruptHandler vector = GetInterruptVector(0x0C);
        rig.Probe().ForceRead(Com1 + 2, identification);
        rig.Probe().StartTrace();

        EXPECT_FALSE(ComOpen(1, 1200, 'N', 8, 1));

        EXPECT_FALSE(PortOpen);
        // ComOpen fills the port fields before it looks for the UART, so a failed open leaves them
        // describing the port it tried.
        EXPECT_EQ(PortIndex, 1);
        EXPECT_EQ(PortBase, Com1);
        EXPECT_EQ(PortIrq, 4);
        EXPECT_EQ(ExitHandler, &PreviousExitHandler);
        EXPECT_EQ(GetInterruptVector(0x0C), vector);
        EXPECT_FALSE(AnyWrite());
        EXPECT_FALSE(rig.Machine().LastBiosComInit().has_value());
    }
}

TEST_F(ComPortTest, AnAbsentDeviceFailsThePresenceTest)
{
    // The driver learns only that the presence test failed; the reason is kept by the machine and
    // read from LineProblems.
    rig.Com(1).RefuseAttach("permission denied");
    EXPECT_FALSE(ComOpen(1, 1200, 'N', 8, 1));
    EXPECT_FALSE(PortOpen);
    const auto problems = rig.Machine().LineProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "COM1: COM1 test line: permission denied");
}

TEST_F(ComPortTest, OpeningWhileOpenClosesFirstAndChainsOnce)
{
    ExitHandler = PreviousExitHandler;
    ASSERT_TRUE(ComOpen(1, 1200, 'N', 8, 1));
    rig.Probe().StartTrace();
    ASSERT_TRUE(ComOpen(1, 4800, 'N', 8, 1));

    // The close ran first: line masked, IER 0, MCR 0, all before the new BIOS call.
    const auto accesses = ProgramAccesses();
    ASSERT_GE(accesses.size(), 3u);
    // Index 0 is ComClose's read of the mask, which it writes back here with bit 10h set.
    EXPECT_TRUE(accesses[1].write && accesses[1].port == MaskPort && (accesses[1].value & 0x10));
    EXPECT_TRUE(accesses[2].write && accesses[2].port == Com1 + 1 && accesses[2].value == 0);
    EXPECT_TRUE(accesses[3].write && accesses[3].port == Com1 + 4 && accesses[3].value == 0);
    EXPECT_EQ(ExitHandler, &ComClose);
    // The first ComClose took the driver off the chain before the second open saved the head.
    // Otherwise ComClose would be saved as its own predecessor and the previous handler would be
    // lost.
    EXPECT_EQ(SavedExitHandler, &PreviousExitHandler);
    ComClose();
    EXPECT_EQ(ExitHandler, &PreviousExitHandler);
}

TEST_F(ComPortTest, ClosingTwiceDoesNothingTheSecondTime)
{
    ASSERT_TRUE(ComOpen(1, 1200, 'N', 8, 1));
    ComClose();
    // Set anew so that a second close that did run would show: it would overwrite this with
    // SavedExitHandler.
    ExitHandler = PreviousExitHandler;
    rig.Probe().StartTrace();
    ComClose();
    EXPECT_TRUE(rig.Probe().Trace().empty());
    EXPECT_EQ(ExitHandler, &PreviousExitHandler);
}

TEST_F(ComPortTest, ResetClearsFlagsAndCountersWithoutTouchingPorts)
{
    RxOverflow = true;
    RxCount = 12;
    RxHighWater = 40;
    RxHead = 7;
    RxTail = 3;
    RxBuffer[5] = 0xAB;
    rig.Probe().StartTrace();
    ComReset();
    EXPECT_TRUE(rig.Probe().Trace().empty());
    EXPECT_FALSE(PortOpen);
    EXPECT_FALSE(RxOverflow);
    EXPECT_EQ(RxCount, 0);
    EXPECT_EQ(RxHighWater, 0);
    // ComReset leaves the indices and the stored bytes alone; ComOpen sets both indices to 0
    // before it hooks the vector.
    EXPECT_EQ(RxHead, 7);
    EXPECT_EQ(RxTail, 3);
    EXPECT_EQ(RxBuffer[5], 0xAB);
}

TEST_F(ComPortTest, HaltClosesTheOpenPortThroughTheExitChain)
{
    // Static, so that the handler below can count in it without a capture, which a plain function
    // pointer does not allow.
    static int previousRan = 0;
    previousRan = 0;
    ExitHandler = [] { ++previousRan; };
    const int code = rig.Run([] {
        ComOpen(1, 1200, 'N', 8, 1);
        Halt(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(PortOpen);
    // ComClose puts the saved handler back into ExitHandler while the chain is running, which is
    // how the chain goes on to it.
    EXPECT_EQ(previousRan, 1);
    EXPECT_EQ(rig.Machine().Uart(0).ModemControlRegister(), 0x00);
    EXPECT_EQ(rig.Machine().Pic().InterruptMask() & 0x10, 0x10);
}

// Bytes the receiver sends, taken in at the line's pace while the program pauses.
void Receive(platform::testing::Rig& rig, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    // The index modulo 256, so a stored byte tells which arrival it was: index 4094 is stored as
    // FEh.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    rig.Com(1).Inject(bytes, rig.Clock().Now());
    while (rig.Com(1).PendingReceive() > 0)
        Pause(1000);
    // Ten more milliseconds, several character times at 4800 baud, let the last byte taken from
    // the line reach the interrupt routine.
    Pause(10);
}

// Equal indices mean an empty ring, so one of the 4096 slots stays free. After 4095 bytes RxHead
// is 4095, and one more step would wrap it to 0, onto RxTail; ComReceiveInterrupt then sets
// RxOverflow and leaves head and count as they are.
TEST_F(ComPortTest, RingBufferFillsTo4095AndThenDropsEveryByte)
{
    struct Case {
        std::size_t received;
        std::int16_t head;
        bool overflow;
    };
    for (const Case c : {Case{4095, 4095, false}, Case{4096, 4095, true}, Case{4097, 4095, true}}) {
        SCOPED_TRACE(c.received);
        // Needed in each round, because ComOpen does not clear RxCount and RxHighWater and the
        // last round's 4095 would be carried over.
        ComReset();
        ASSERT_TRUE(ComOpen(1, 4800, 'N', 8, 1));
        rig.Probe().StartTrace();
        Receive(rig, c.received);

        EXPECT_EQ(RxHead, c.head);
        EXPECT_EQ(RxTail, 0);
        EXPECT_EQ(RxCount, 4095);
        EXPECT_EQ(RxHighWater, 4095);
        EXPECT_EQ(RxOverflow, c.overflow);
        EXPECT_EQ(RxBuffer[4094], static_cast<std::uint8_t>(4094));
        // The bytes past the end of the content overwrite the free slot.
        if (c.overflow) {
            // With 4096 bytes the slot holds FFh, the byte of index 4095; with 4097 it holds 00h,
            // that of index 4096.
            EXPECT_EQ(RxBuffer[4095], static_cast<std::uint8_t>(c.received - 1));
        }
        // A dropped byte is still read from the UART and still ends with an end of interrupt;
        // without that the 8259 would hold back the line's next interrupts.
        EXPECT_EQ(Count(CommandPort, true, 0x20), static_cast<long>(c.received));
        EXPECT_EQ(Count(Com1, false), static_cast<long>(c.received));
        ComClose();
    }
}

TEST_F(ComPortTest, OpenResetsTheIndicesButKeepsTheCounters)
{
    ASSERT_TRUE(ComOpen(1, 4800, 'N', 8, 1));
    Receive(rig, 10);
    // No close in between: ComOpen does it itself, and neither step touches RxCount or
    // RxHighWater.
    ASSERT_TRUE(ComOpen(1, 4800, 'N', 8, 1));
    EXPECT_EQ(RxHead, 0);
    EXPECT_EQ(RxCount, 10);
    EXPECT_EQ(RxHighWater, 10);
    Receive(rig, 3);
    EXPECT_EQ(RxHead, 3);
    // The count runs on across the second open, 10 + 3 = 13, while RxHead started again at 0. It
    // is therefore not a measure of what this opening stored.
    EXPECT_EQ(RxCount, 13);
    ComClose();
}

struct SendCase {
    const char* name;
    bool clearToSendOff;
    bool transmitterBusy;
    // A wait that runs out has made 32767 reads, and 1 means the bit was set at the first look. 0
    // line status reads mean the second wait was skipped, because the first one used up its count.
    long lineStatusReads;
    long modemStatusReads;
    bool sent;
    // CTS comes on this long after the send starts, one MSR read a bus cycle.
    platform::Microseconds clearToSendLate = 0;
};

void PrintTo(const SendCase& c, std::ostream* out)
{
    *out << c.name;
}

// GoogleTest takes only letters, digits and underscores in a case name, so the name fields keep to
// those.
std::string SendCaseName(const ::testing::TestParamInfo<SendCase>& param)
{
    return param.param.name;
}

// COM1's line in memory, with CTS held off until a given time: a receiver
// that becomes ready part-way through the clear-to-send wait.
class LateClearToSendLine final : public platform::pc::SerialLine {
public:
    platform::testing::MemorySerialLine& Memory() { return memory_; }
    void RaiseClearToSendAt(platform::Microseconds at) { raiseAt_ = at; }

    bool Exists() override { return memory_.Exists(); }
    bool Attach() override { return memory_.Attach(); }
    std::string FailureReason() const override { return memory_.FailureReason(); }
    std::string DeviceName() const override { return memory_.DeviceName(); }
    void Configure(const platform::pc::LineSettings& settings) override { memory_.Configure(settings); }
    void SetModemControl(const platform::pc::ModemControlLines& lines) override { memory_.SetModemControl(lines); }
    platform::pc::ModemStatusLines ModemStatus(platform::Microseconds now) override
    {
        platform::pc::ModemStatusLines lines = memory_.ModemStatus(now);
        // Clear to send shows only if the line in memory has it on and the time has come. With
        // raiseAt_ at 0 the line in memory decides alone, so nothing is held back until a test
        // sets a time.
        lines.clearToSend = lines.clearToSend && now >= raiseAt_;
        return lines;
    }
    bool Transmit(std::uint8_t byte, platform::Microseconds now) override { return memory_.Transmit(byte, now); }
    platform::pc::OutputState Output(platform::Microseconds now) override { return memory_.Output(now); }
    std::optional<std::uint8_t> Receive(platform::Microseconds now) override { return memory_.Receive(now); }
    platform::Microseconds NextReceiveTime() const override { return memory_.NextReceiveTime(); }
    void Detach() override { memory_.Detach(); }

private:
    platform::testing::MemorySerialLine memory_{"COM1 test line"};
    platform::Microseconds raiseAt_ = 0;
};

// Made before the rig that is wired to it.
struct LateClearToSendWiring {
    LateClearToSendLine line;
};

// Bases are built in the order listed and destroyed in reverse, so the line exists before
// ComPortTest builds its rig around the pointer and outlives that rig. As a member of this class
// it would be built too late.
class ComSendCharTest : protected LateClearToSendWiring,
                        public ComPortTest,
                        public ::testing::WithParamInterface<SendCase> {
protected:
    ComSendCharTest() : ComPortTest(platform::testing::RigWiring{.com1Line = &line}) {}
};

TEST_P(ComSendCharTest, WaitsForClearToSendThenTheTransmitter)
{
    const SendCase& c = GetParam();
    ASSERT_TRUE(ComOpen(1, 4800, 'N', 8, 1));
    line.Memory().HoldClearToSendOff(c.clearToSendOff);
    if (c.transmitterBusy) {
        // A byte the device does not take keeps the transmitter busy.
        line.Memory().RefuseBytes(true);
        WriteIoPort(Com1, 'X');
    }
    // Over two character times at 4800 baud, so the UART has settled before the trace starts. The
    // 'X' written above falls before the trace and is not counted as a write to COM1.
    Pause(5);
    rig.Probe().StartTrace();
    // Measured from just before the send: 1000 us late costs 999 modem status reads at about a
    // microsecond each.
    line.RaiseClearToSendAt(rig.Clock().Now() + c.clearToSendLate);

    ComSendChar('H');

    // 0Bh is DTR (01h), RTS (02h) and OUT2 (08h). It is written once for each byte, ahead of the
    // waits, and OUT2 stays in it so that receiving goes on during a send.
    EXPECT_EQ(Count(Com1 + 4, true, 0x0B), 1);
    EXPECT_EQ(Count(Com1 + 6, false), c.modemStatusReads);
    EXPECT_EQ(Count(Com1 + 5, false), c.lineStatusReads);
    EXPECT_EQ(Count(Com1, true), c.sent ? 1 : 0);
    // The 'X' of the busy cases was refused by the device, so it does not appear here.
    EXPECT_EQ(line.Memory().Sent().size(), c.sent ? 1u : 0u);
    EXPECT_EQ(rig.Row(1), c.sent ? "" : "<<<TIMEOUT>>>");
    ComClose();
}

// A CTS that comes late leaves the transmitter wait its whole count of reads.
INSTANTIATE_TEST_SUITE_P(Handshake, ComSendCharTest,
    ::testing::Values(SendCase{"ClearToSendNeverSet", true, false, 0, 32767, false},
                      SendCase{"TransmitterNeverEmpty", false, true, 32767, 1, false},
                      SendCase{"LineReady", false, false, 1, 1, true},
                      SendCase{"ClearToSendLateThenTransmitterNeverEmpty", false, true, 32767, 999, false, 1000}),
    SendCaseName);

TEST_F(ComPortTest, ASendWaitLastsAbout33MillisecondsOfBusTime)
{
    ASSERT_TRUE(ComOpen(1, 4800, 'N', 8, 1));
    rig.Com(1).HoldClearToSendOff(true);
    const auto start = rig.Clock().Now();
    ComSendChar('H');
    const auto elapsed = rig.Clock().Now() - start;
    EXPECT_GE(elapsed, 32'767);
    // Leaves about 1.2 ms above the 32767 reads for everything else. A second full wait, for the
    // transmitter, would bring the total to about 65 ms.
    EXPECT_LT(elapsed, 34'000);
    ComClose();
}

// The wait for the last byte to leave, which no later byte's wait would make.
struct DrainCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and carry their delays
    // as literals.
    void (*fault)(platform::testing::MemorySerialLine&);
    bool timesOut;
    // How long a port at the far end of the line takes with the byte after
    // the device sent it: the wait idles through that, read by read.
    platform::Microseconds farEnd = 0;
};

void PrintTo(const DrainCase& c, std::ostream* out)
{
    *out << c.name;
}

class ComDrainTest : public ComPortTest, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(ComDrainTest, WaitsForTheTransmitterToEmptyAndCountsALastByteThatDidNotLeave)
{
    const DrainCase& c = GetParam();
    ASSERT_TRUE(ComOpen(1, 4800, 'N', 8, 1));
    // Set after the open and before the send, so that the byte sent next is the one that meets the
    // fault.
    c.fault(rig.Com(1));
    ComSendChar('H');
    // ComSendChar may already have made the line work, so only the calls from here on are charged
    // to the drain.
    const std::size_t outputCallsBefore = rig.Com(1).OutputCalls();
    const std::size_t transmitCallsBefore = rig.Com(1).TransmitCalls();
    rig.Probe().StartTrace();
    const auto start = rig.Clock().Now();

    ComDrain();

    const auto elapsed = rig.Clock().Now() - start;
    // The fixture's ComReset left this at 0, and ComSendChar found the holding register empty and
    // dropped nothing, so a 1 can only come from ComDrain.
    EXPECT_EQ(TxDropCount, c.timesOut ? 1 : 0);
    EXPECT_EQ(rig.Row(1), c.timesOut ? "<<<TIMEOUT>>>" : "");
    EXPECT_EQ(Count(Com1, true), 0);  // nothing is sent
    if (c.timesOut) {
        // Read by read, each a bus cycle, as on a PC whose UART never
        // empties: about 33 ms on top of the character's own 2.1 ms.
        EXPECT_EQ(Count(Com1 + 5, false), 32767);
        EXPECT_GE(elapsed, 32'767);
        // 2084 us is one character at 4800 baud, ten bits at 208.3 us each, rounded up; the last
        // 1000 us are slack.
        EXPECT_LT(elapsed, c.farEnd + 32'767 + 2'084 + 1'000);
    } else {
        EXPECT_LT(Count(Com1 + 5, false), 32767);
        // Bit 40h is set only when the shift register is empty as well. The bit ComSendChar waits
        // for covers the holding register alone, and so comes while a character is still going
        // out.
        EXPECT_NE(ReadIoPort(Com1 + 5) & 0x40, 0);
        EXPECT_GE(elapsed, c.farEnd);
    }
    // The device is asked at the UART's pace, not at every read of the wait.
    EXPECT_LE(rig.Com(1).OutputCalls() - outputCallsBefore, 40u);
    EXPECT_LE(rig.Com(1).TransmitCalls() - transmitCallsBefore, 40u);
    ComClose();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ComDrainTest,
    ::testing::Values(
        DrainCase{"DrainsInItsCharacterTime", [](platform::testing::MemorySerialLine&) {}, false},
        DrainCase{"DrainsLateWithinTheWait", [](platform::testing::MemorySerialLine& line) { line.DrainLate(10'000); },
                  false},
        DrainCase{"DrainsAfterTheWait", [](platform::testing::MemorySerialLine& line) { line.DrainLate(50'000); }, true},
        DrainCase{"NeverDrains", [](platform::testing::MemorySerialLine& line) { line.DrainLate(platform::Forever); },
                  true},
        DrainCase{"LostInFlight", [](platform::testing::MemorySerialLine& line) { line.LoseBytesAfter(0); }, true},
        DrainCase{"NeverTaken", [](platform::testing::MemorySerialLine& line) { line.RefuseBytes(true); }, true},
        // Longer than the 32767 reads would take spun: the far end bounds it.
        DrainCase{"SentOnByTheFarEndAfterTheCount",
                  [](platform::testing::MemorySerialLine& line) { line.PassOnToFarEnd(100'000); }, false, 100'000},
        DrainCase{"LostAtTheFarEnd",
                  [](platform::testing::MemorySerialLine& line) { line.PassOnToFarEnd(100'000, true); }, true, 100'000}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// PortBase can still hold an earlier test's address, so it is the check of PortOpen that keeps
// ComDrain off the bus.
TEST_F(ComPortTest, DrainWithNoPortOpenTouchesNoRegister)
{
    rig.Probe().StartTrace();
    ComDrain();
    EXPECT_TRUE(rig.Probe().Trace().empty());
    EXPECT_EQ(TxDropCount, 0);
}

// ComSendString does not stop at a dropped byte: each character waits out its own count, so a dead
// line costs about 33 ms and one message per character.
TEST_F(ComPortTest, SendStringOnADeadLineTimesOutForEveryCharacter)
{
    ASSERT_TRUE(ComOpen(1, 4800, 'N', 8, 1));
    rig.Com(1).HoldClearToSendOff(true);
    ComSendString("H1");
    EXPECT_EQ(rig.Row(1), "<<<TIMEOUT>>>");
    EXPECT_EQ(rig.Row(2), "<<<TIMEOUT>>>");
    EXPECT_TRUE(rig.Com(1).Sent().empty());
    ComClose();
}

TEST_F(ComPortTest, SendStringSendsInOrderAtTheLinePace)
{
    ASSERT_TRUE(ComOpen(1, 1200, 'N', 8, 1));
    ComSendString("H1X0");
    const auto& sent = rig.Com(1).Sent();
    ASSERT_EQ(rig.Com(1).SentValues(), (std::vector<std::uint8_t>{'H', '1', 'X', '0'}));
    for (std::size_t i = 1; i < sent.size(); ++i) {
        const auto gap = sent[i].time - sent[i - 1].time;
        EXPECT_GE(gap, 8'334);  // ten bits at 1200 baud
        // Ten bits at 1200 baud take 8333.3 us, so 66 us remain for the polling between one byte
        // and the next.
        EXPECT_LT(gap, 8'400);
    }
    ComClose();
}

TEST_F(ComPortTest, EmptyStringTouchesNoRegister)
{
    ASSERT_TRUE(ComOpen(1, 1200, 'N', 8, 1));
    rig.Probe().StartTrace();
    // Even the modem control write is made inside ComSendChar, so a string without characters
    // causes no bus access.
    ComSendString("");
    EXPECT_TRUE(rig.Probe().Trace().empty());
    ComClose();
}

}  // namespace

// What the driver makes of the receiver's bytes, whether the line wakes the
// machine for each of them or is read in batches (as a host device is) and
// handed to the UART afterwards at their own times.
struct ReceiveOutcome {
    std::int16_t head = 0;
    std::int16_t count = 0;
    bool overflow = false;
    std::vector<std::uint8_t> buffer;
    long interrupts = 0;
    std::uint8_t lineStatus = 0;
    std::uint8_t receiveBuffer = 0;
    // Compares all the fields, so one added later joins the check by itself; PrintTo has to be
    // extended by hand to show it.
    friend bool operator==(const ReceiveOutcome&, const ReceiveOutcome&) = default;
};

// The int conversions keep the two register bytes from being printed as characters, and std::dec
// undoes std::hex, which would otherwise stay on for the size.
void PrintTo(const ReceiveOutcome& o, std::ostream* out)
{
    *out << "head " << o.head << ", count " << o.count << ", overflow " << o.overflow << ", interrupts "
         << o.interrupts << ", LSR " << std::hex << int{o.lineStatus} << ", RBR " << int{o.receiveBuffer} << std::dec
         << ", " << o.buffer.size() << " bytes stored";
}

struct ReceiveCase {
    const char* name;
    std::size_t bytes;
    platform::Microseconds spacing;  // between arrivals; 0: all at once
    bool interruptMasked;            // IRQ 4 masked at the 8259 while they come
    std::uint16_t pauseMilliseconds;
};

void PrintTo(const ReceiveCase& c, std::ostream* out)
{
    *out << c.name;
}

// Does not use ComPortTest, because each test needs two rigs, one for each way of reading the
// line.
class ReceivedInBatchesTest : public ::testing::TestWithParam<ReceiveCase> {
protected:
    static ReceiveOutcome Run(const ReceiveCase& c, bool batches)
    {
        // Done before the rig exists; with PortOpen false ComReset touches no port.
        PortOpen = false;
        ComReset();
        platform::testing::Rig rig;
        rig.Com(1).ReadInBatches(batches);
        ReceiveOutcome outcome;
        rig.Run([&] {
            EXPECT_TRUE(ComOpen(1, 4800, 'N', 8, 1));
            if (c.interruptMasked)
                WriteIoPort(MaskPort, ReadIoPort(MaskPort) | 0x10);
            rig.Probe().StartTrace();
            const platform::Microseconds start = rig.Clock().Now();
            for (std::size_t index = 0; index < c.bytes; ++index) {
                // The values run from 1 to 255 and then through 0, so neighbouring bytes differ
                // and a lost or swapped one shows in the buffer.
                const std::uint8_t byte = static_cast<std::uint8_t>(index + 1);
                rig.Com(1).Inject(std::span<const std::uint8_t>(&byte, 1),
                                  start + static_cast<platform::Microseconds>(index) * c.spacing);
            }
            Pause(c.pauseMilliseconds);
            // Read before the receive buffer, because that read clears the data-ready bit.
            outcome.lineStatus = ReadIoPort(Com1 + 5);
            outcome.receiveBuffer = ReadIoPort(Com1);
            outcome.head = RxHead;
            outcome.count = RxCount;
            outcome.overflow = RxOverflow;
            // RxBuffer is not cleared between runs, so only the part this run filled is compared.
            // At most 300 bytes come in, so the ring has not wrapped and the content starts at 0.
            outcome.buffer.assign(RxBuffer.begin(), RxBuffer.begin() + RxHead);
            const auto& trace = rig.Probe().Trace();
            // Each pass through ComReceiveInterrupt ends with one such write, so this is the
            // number of interrupts served.
            outcome.interrupts = std::count_if(trace.begin(), trace.end(), [](const BusAccess& a) {
                return a.port == CommandPort && a.write && a.value == 0x20;
            });
            ComClose();
        });
        PortOpen = false;
        return outcome;
    }
};

// With the interrupt masked RxCount stays 0, and the reception shows only in line status bits 0
// (data ready) and 1 (overrun), which is why the last check adds them.
TEST_P(ReceivedInBatchesTest, TheDriverSeesWhatAByteByByteLineGivesIt)
{
    const ReceiveCase& c = GetParam();
    const ReceiveOutcome byByte = Run(c, false);
    const ReceiveOutcome inBatches = Run(c, true);
    EXPECT_EQ(inBatches, byByte);
    // Each case receives something, so that it shows the batches at work.
    EXPECT_GT(byByte.count + (byByte.lineStatus & 0x03), 0);
}

// A pause of 500 ms holds about 240 characters of 2083 us, so the 230 of the flood fit and the
// burst of 300 does not. The 40 masked bytes take about 83 ms of their 200.
INSTANTIATE_TEST_SUITE_P(Receivers, ReceivedInBatchesTest,
    ::testing::Values(
        // At the line's pace (4800 baud: 2083 us a character) through a pause.
        ReceiveCase{"flood_at_line_pace", 230, 2084, false, 500},
        // Faster than the line: the UART takes one a character time, the rest wait.
        ReceiveCase{"burst_all_at_once", 100, 0, false, 500},
        // More than the pause can take in: some are left for after it.
        ReceiveCase{"burst_longer_than_the_pause", 300, 0, false, 500},
        // Nobody reads the UART: every byte but the last is overrun.
        ReceiveCase{"interrupt_masked", 40, 2084, true, 200},
        // A few bytes in a long wait, far apart.
        ReceiveCase{"sparse_bytes", 5, 90'000, false, 500}),
    platform::testing::PrintedName());

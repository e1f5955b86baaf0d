// The comm serial line against a port held in memory: the calls it makes
// to the comm API, what it makes of their answers, and what it puts back.

#include <gtest/gtest.h>

#include "platform/host/windows/serial_line.h"
#include "testing/fake_comm_port.h"

namespace platform::windows {
namespace {

using testing::FakeCommPort;
using testing::SameState;

// The line's times are in microseconds, so `Second + 3'000` further down is three milliseconds
// after the one-second mark.
constexpr Microseconds Second = 1'000'000;

// The speed is given as the 8250's divisor of 115200: 24 stands for 4800 baud, 96 for 1200.
// breakOn keeps its default here; the break tests switch it on in a copy.
pc::LineSettings Settings(std::uint16_t divisor, std::uint8_t dataBits, pc::Parity parity, std::uint8_t stopBits)
{
    pc::LineSettings settings;
    settings.divisor = divisor;
    settings.dataBits = dataBits;
    settings.parity = parity;
    settings.stopBits = stopBits;
    return settings;
}

const pc::LineSettings At4800 = Settings(24, 8, pc::Parity::None, 1);

class CommLineTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from this helper only, so Configure is skipped but the body of the
    // calling test still runs on.
    void Attach()
    {
        ASSERT_TRUE(line.Attach()) << line.FailureReason();
        line.Configure(At4800);
    }

    // The port is declared before the line that works on it, so it is built first and destroyed
    // last.
    FakeCommPort port;
    HostSerialLine line{"COM1", port};
};

// --- Port names -----------------------------------------------------------

struct PathCase {
    const char* device;
    const wchar_t* path;
};

class CommPortPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(CommPortPathTest, ReachesTheDeviceNamespace)
{
    // Each pair of backslashes in the table is one in the string, so "COM1" must come out as
    // \\.\COM1. Windows opens ports above COM9 only under that prefix, hence the COM12 case. The
    // prefix goes on whatever the letter case, keeps the name's own case, and is not added a
    // second time.
    EXPECT_EQ(CommPortPath(GetParam().device), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Names, CommPortPathTest,
                         ::testing::Values(PathCase{"COM1", L"\\\\.\\COM1"}, PathCase{"com2", L"\\\\.\\com2"},
                                           PathCase{"COM12", L"\\\\.\\COM12"},
                                           PathCase{"\\\\.\\COM3", L"\\\\.\\COM3"},
                                           // Not COM ports: taken as written.
                                           PathCase{"COM0", L"COM0"}, PathCase{"COMA", L"COMA"},
                                           PathCase{"LPT1", L"LPT1"}));

TEST_F(CommLineTest, OpensThePortInTheDeviceNamespace)
{
    Attach();
    EXPECT_EQ(port.openedPath, L"\\\\.\\COM1");
    EXPECT_EQ(line.DeviceName(), "COM1");
}

// --- Ports that cannot be used ----------------------------------------------

struct FailureCase {
    const char* name;
    // Zero lets the open succeed; the port is then refused for its type, by the two members that
    // follow.
    DWORD openError;
    bool isSerialPort;
    DWORD fileType;
    const char* reason;
};

// Googletest prints a failing parameter through this operator; without it the report would show
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const FailureCase& failure)
{
    return out << failure.name;
}

class UnusablePortTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UnusablePortTest, SaysWhyInWindowsTerms)
{
    FakeCommPort port;
    port.openError = GetParam().openError;
    port.isSerialPort = GetParam().isSerialPort;
    port.fileType = GetParam().fileType;
    HostSerialLine line("COM1", port);
    EXPECT_FALSE(line.Attach());
    EXPECT_EQ(line.FailureReason(), GetParam().reason);
    // Comparing the two counts, rather than expecting a fixed number, lets one check serve both
    // the ports that fail to open and those refused afterwards.
    EXPECT_EQ(port.closeCount, port.openCount) << "a port opened and refused is closed again";
    // A refused port may belong to something else, so its settings must not have been written even
    // once.
    EXPECT_TRUE(port.statesSet.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnusablePortTest,
    ::testing::Values(FailureCase{"missing", ERROR_FILE_NOT_FOUND, true, FILE_TYPE_CHAR, "no such port"},
                      FailureCase{"bad path", ERROR_PATH_NOT_FOUND, true, FILE_TYPE_CHAR, "no such port"},
                      FailureCase{"in use", ERROR_ACCESS_DENIED, true, FILE_TYPE_CHAR,
                                  "access denied (in use by another program?)"},
                      FailureCase{"shared", ERROR_SHARING_VIOLATION, true, FILE_TYPE_CHAR,
                                  "access denied (in use by another program?)"},
                      // Wine opens a port whose device is not there, of no known type.
                      FailureCase{"device not there", 0, false, FILE_TYPE_UNKNOWN, "no such port"},
                      FailureCase{"a file", 0, false, FILE_TYPE_DISK, "not a serial port"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
        // Googletest allows no spaces in a test name, so "bad path" becomes "bad_path".
        std::string name = param.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST(CommPortExists, AsksTheSystemAboutComPortsOnly)
{
    FakeCommPort port;
    // The list has "COM1" while the first line is named "com1", so the match must ignore case. The
    // pipe is not in the list either, yet Exists answers true for it, because it is not a COM port
    // name.
    port.knownDevices = {L"COM1"};
    HostSerialLine known("com1", port);
    HostSerialLine unknown("COM2", port);
    HostSerialLine other("\\\\.\\pipe\\line", port);
    EXPECT_TRUE(known.Exists());
    EXPECT_FALSE(unknown.Exists());
    // Exists alone has to leave the reason behind, with no Attach: Machine::LineProblems reads
    // FailureReason for a COM2 that was asked about and never listed.
    EXPECT_EQ(unknown.FailureReason(), "no such port");
    EXPECT_TRUE(other.Exists());
    EXPECT_EQ(port.openCount, 0) << "asking opens nothing";
}

// --- Set-up -----------------------------------------------------------------

TEST_F(CommLineTest, MakesThePortRawWithoutFlowControl)
{
    Attach();
    ASSERT_FALSE(port.statesSet.empty());
    // The first state written is the one examined, so raw mode has to be there from the start and
    // not only after a later Configure.
    const DCB& raw = port.statesSet.front();
    // Windows supports binary mode only, so this flag must be set in any DCB handed to it.
    EXPECT_TRUE(raw.fBinary);
    EXPECT_FALSE(raw.fOutxCtsFlow);
    EXPECT_FALSE(raw.fOutxDsrFlow);
    EXPECT_FALSE(raw.fDsrSensitivity);
    // With XON/XOFF on, the driver would act on those two byte values and keep them from the
    // program, or slip its own into the output.
    EXPECT_FALSE(raw.fOutX);
    EXPECT_FALSE(raw.fInX);
    // fNull would drop received zero bytes, and fErrorChar would replace bytes that arrive with a
    // parity error.
    EXPECT_FALSE(raw.fNull);
    EXPECT_FALSE(raw.fErrorChar);
    // If this were set, one line error would stop all reading and writing until ClearCommError was
    // called.
    EXPECT_FALSE(raw.fAbortOnError);
    // DTR and RTS are the UART's, through EscapeCommFunction.
    EXPECT_EQ(raw.fDtrControl, DWORD{DTR_CONTROL_DISABLE});
    EXPECT_EQ(raw.fRtsControl, DWORD{RTS_CONTROL_DISABLE});
}

TEST_F(CommLineTest, ReadsReturnAtOnceAndWritesNeverBlock)
{
    Attach();
    // Exactly one: Attach sets the time-outs, and the Configure that follows in the fixture must
    // not set them again.
    ASSERT_EQ(port.timeoutsSet.size(), 1u);
    const COMMTIMEOUTS& timeouts = port.timeoutsSet.front();
    // MAXDWORD here with zero for both read totals is the Win32 combination that makes a read
    // return at once with whatever has arrived, even nothing.
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    // A write gives up (rather than waiting for ever) when the queue is full.
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    // Zero for both write values would mean no time-out at all, so the constant has to be above
    // zero; the upper limit keeps one refused byte from holding the caller longer than 10 ms.
    EXPECT_GT(timeouts.WriteTotalTimeoutConstant, 0u);
    EXPECT_LE(timeouts.WriteTotalTimeoutConstant, 10u);
    EXPECT_GT(port.outputQueueAsked, 0u);
    EXPECT_GT(port.inputQueueAsked, 0u);
    ASSERT_FALSE(port.purges.empty());
    EXPECT_NE(port.purges.front() & PURGE_RXCLEAR, 0u) << "the receiver starts empty";
}

struct FramingCase {
    pc::LineSettings settings;
    DWORD baud;
    BYTE byteSize;
    BYTE parity;
    BYTE stopBits;
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, GoesIntoTheDcb)
{
    FakeCommPort port;
    HostSerialLine line("COM1", port);
    ASSERT_TRUE(line.Attach());
    line.Configure(GetParam().settings);
    EXPECT_EQ(port.state.BaudRate, GetParam().baud);
    EXPECT_EQ(port.state.ByteSize, GetParam().byteSize);
    EXPECT_EQ(port.state.Parity, GetParam().parity);
    // fParity turns parity checking on and is a separate field from Parity, so both have to follow
    // the setting.
    EXPECT_EQ(port.state.fParity, GetParam().parity != NOPARITY ? 1u : 0u);
    EXPECT_EQ(port.state.StopBits, GetParam().stopBits);
    EXPECT_EQ(line.FailureReason(), "");
}

// Baud is 115200 / divisor: 384 gives 300 and 3 gives 38400, while 1047 gives 110.03, expected as
// 110 with no failure reported. Two stop bits turn into one and a half when there are 5 data bits,
// as on the 8250, but stay two with 7.
INSTANTIATE_TEST_SUITE_P(
    Framings, FramingTest,
    ::testing::Values(
        // The two receivers' lines, as the BIOS programs them.
        FramingCase{Settings(96, 8, pc::Parity::None, 1), 1200, 8, NOPARITY, ONESTOPBIT},
        FramingCase{Settings(24, 8, pc::Parity::None, 1), 4800, 8, NOPARITY, ONESTOPBIT},
        FramingCase{Settings(384, 7, pc::Parity::Even, 2), 300, 7, EVENPARITY, TWOSTOPBITS},
        FramingCase{Settings(12, 8, pc::Parity::Odd, 1), 9600, 8, ODDPARITY, ONESTOPBIT},
        FramingCase{Settings(1047, 5, pc::Parity::Mark, 2), 110, 5, MARKPARITY, ONE5STOPBITS},
        FramingCase{Settings(3, 6, pc::Parity::Space, 1), 38400, 6, SPACEPARITY, ONESTOPBIT}));

TEST_F(CommLineTest, ASpeedTheDriverRoundsIsReported)
{
    // The port settles on 4800 whatever is asked, and 115200 / 100 asks for 1152. The mismatch has
    // to surface as a reason, since the two ends would otherwise exchange garbage with no
    // explanation.
    port.roundedBaud = 4800;
    ASSERT_TRUE(line.Attach());
    line.Configure(Settings(100, 8, pc::Parity::None, 1));  // 1152 baud
    EXPECT_EQ(line.FailureReason(), "the port did not take the line settings");
}

TEST_F(CommLineTest, BreakFollowsTheLineControl)
{
    Attach();
    pc::LineSettings withBreak = At4800;
    withBreak.breakOn = true;
    line.Configure(withBreak);
    // The same settings again must not start a second break: the line acts on a change of breakOn,
    // not on each Configure.
    line.Configure(withBreak);
    EXPECT_EQ(port.breaksSet, 1);
    line.Configure(At4800);
    // The total is one, so the Configure inside Attach, which came while no break was on, cleared
    // nothing.
    EXPECT_EQ(port.breaksCleared, 1);
}

// --- Modem lines ------------------------------------------------------------

struct ControlCase {
    bool dataTerminalReady;
    bool requestToSend;
    std::vector<DWORD> escapes;
};

class ModemControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ModemControlTest, SetsDtrAndRts)
{
    FakeCommPort port;
    HostSerialLine line("COM1", port);
    ASSERT_TRUE(line.Attach());
    line.SetModemControl(pc::ModemControlLines{GetParam().dataTerminalReady, GetParam().requestToSend});
    // The whole list is compared, which fixes the order (DTR, then RTS), shows that a line that is
    // off is cleared explicitly, and shows that Attach recorded no escape of its own.
    EXPECT_EQ(port.escapes, GetParam().escapes);
}

INSTANTIATE_TEST_SUITE_P(Lines, ModemControlTest,
                         ::testing::Values(ControlCase{true, true, {SETDTR, SETRTS}},
                                           ControlCase{true, false, {SETDTR, CLRRTS}},
                                           ControlCase{false, true, {CLRDTR, SETRTS}},
                                           ControlCase{false, false, {CLRDTR, CLRRTS}}));

struct StatusCase {
    DWORD bits;
    pc::ModemStatusLines lines;
};

class ModemStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ModemStatusTest, ReadsTheLines)
{
    FakeCommPort port;
    port.modemStatus = GetParam().bits;
    HostSerialLine line("COM1", port);
    ASSERT_TRUE(line.Attach());
    EXPECT_EQ(line.ModemStatus(Second), GetParam().lines);
}

// The braces follow the order CTS, DSR, ring, carrier. RLSD is Win32's name for carrier detect.
INSTANTIATE_TEST_SUITE_P(Lines, ModemStatusTest,
                         ::testing::Values(StatusCase{0, {false, false, false, false}},
                                           StatusCase{MS_CTS_ON, {true, false, false, false}},
                                           StatusCase{MS_DSR_ON, {false, true, false, false}},
                                           StatusCase{MS_RING_ON, {false, false, true, false}},
                                           StatusCase{MS_RLSD_ON, {false, false, false, true}},
                                           StatusCase{MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON, {true, true, false, true}}));

TEST_F(CommLineTest, AClearToSendDroppedIsSeen)
{
    Attach();
    EXPECT_TRUE(line.ModemStatus(Second).clearToSend);
    // Only DSR stays on. The earlier reading, with CTS on, must not be handed out again a second
    // later.
    port.modemStatus = MS_DSR_ON;
    EXPECT_FALSE(line.ModemStatus(2 * Second).clearToSend);
}

// Wine on a pseudo-terminal answers both calls with ERROR_NOT_SUPPORTED.
TEST_F(CommLineTest, ADriverWithoutModemLinesReadsAsClearToSend)
{
    // Both errors are in place before Attach, so the driver lacks modem lines from the very first
    // call.
    port.escapeError = ERROR_NOT_SUPPORTED;
    port.modemStatusError = ERROR_NOT_SUPPORTED;
    Attach();
    line.SetModemControl(pc::ModemControlLines{true, true});
    const pc::ModemStatusLines lines = line.ModemStatus(Second);
    // CTS must read as on here, or a program that waits for it before each byte would never send.
    EXPECT_TRUE(lines.clearToSend);
    EXPECT_TRUE(lines.dataSetReady);
    EXPECT_TRUE(lines.dataCarrierDetect);
    EXPECT_EQ(line.FailureReason(), "") << "no modem lines is no failure";
    EXPECT_TRUE(line.Transmit('H', 2 * Second));
}

TEST_F(CommLineTest, ModemLinesNotSupportedAreNotAskedAgain)
{
    port.escapeError = ERROR_NOT_SUPPORTED;
    Attach();
    line.SetModemControl(pc::ModemControlLines{true, true});
    // From here the port would accept escapes, so a line that tried again would record CLRDTR and
    // CLRRTS. The empty list shows that the first refusal is remembered.
    port.escapeError = 0;
    line.SetModemControl(pc::ModemControlLines{false, false});
    EXPECT_TRUE(port.escapes.empty());
}

// An adapter unplugged while open answers with ERROR_ACCESS_DENIED.
TEST_F(CommLineTest, APortThatHasGoneReadsAsAPulledCable)
{
    Attach();
    // Unlike ERROR_NOT_SUPPORTED, which reads as ready, this error must end the line's use:
    // nothing more is sent and the output counts as lost.
    port.modemStatusError = ERROR_ACCESS_DENIED;
    EXPECT_EQ(line.ModemStatus(Second), pc::ModemStatusLines{});
    EXPECT_EQ(line.FailureReason(), "the port has gone");
    EXPECT_FALSE(line.Transmit('H', 2 * Second));
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(line.Output(3 * Second), pc::OutputState::Lost);
    // Attach and Configure have already written states, so the check is that Detach adds none. The
    // handle still has to be closed.
    const std::size_t statesBefore = port.statesSet.size();
    line.Detach();
    EXPECT_EQ(port.statesSet.size(), statesBefore) << "a port that has gone has no settings to put back";
    EXPECT_EQ(port.closeCount, 1);
}

// --- Sending ----------------------------------------------------------------

TEST_F(CommLineTest, AByteTakenCountsAsSentOnceTheQueueIsEmpty)
{
    Attach();
    port.outputQueued = 1;
    ASSERT_TRUE(line.Transmit('H', Second));
    EXPECT_EQ(port.written, std::vector<std::uint8_t>{'H'});
    // A character at 4800 baud with 10 bits takes about 2.1 ms. After 3 ms its time is over, but
    // the queue still holds it, so the queue decides and not the clock.
    EXPECT_EQ(line.Output(Second + 3'000), pc::OutputState::Draining);
    port.outputQueued = 0;
    EXPECT_EQ(line.Output(Second + 4'000), pc::OutputState::Drained);
}

TEST_F(CommLineTest, AByteStuckInTheQueueIsLostAfterItsTime)
{
    Attach();
    port.outputQueued = 1;
    ASSERT_TRUE(line.Transmit('H', Second));
    // A full second is some 480 character times at 4800 baud. Together with the test above, this
    // puts the line's patience somewhere between 3 ms and 1 s.
    EXPECT_EQ(line.Output(2 * Second), pc::OutputState::Lost);
    EXPECT_EQ(line.FailureReason(), "the port stopped sending");
}

TEST_F(CommLineTest, AFullQueueRefusesTheByte)
{
    Attach();
    port.writeTimesOut = true;
    EXPECT_FALSE(line.Transmit('H', Second));
    EXPECT_EQ(line.FailureReason(), "the port is not taking bytes");
    port.writeTimesOut = false;
    // A full queue is a passing state, unlike a port that has gone: the next byte taken also
    // clears the reason.
    EXPECT_TRUE(line.Transmit('H', 2 * Second));
    EXPECT_EQ(line.FailureReason(), "");
}

TEST_F(CommLineTest, ReceivedBytesComeOneByOne)
{
    Attach();
    port.incoming = {'O', 'K'};
    EXPECT_EQ(line.Receive(Second), std::optional<std::uint8_t>('O'));
    // Zero lies in the past for any caller's clock, meaning a byte is due now. The 'K' is then
    // handed over at the same moment, without waiting out a character time.
    EXPECT_EQ(line.NextReceiveTime(), 0);
    EXPECT_EQ(line.Receive(Second), std::optional<std::uint8_t>('K'));
    EXPECT_EQ(line.Receive(2 * Second), std::nullopt);
    EXPECT_EQ(line.NextReceiveTime(), Forever);
}

// --- Giving the port back ---------------------------------------------------

TEST_F(CommLineTest, GivesBackTheDcbAndTimeoutsItFound)
{
    const DCB found = port.state;
    // Five different values, so a field left out or swapped with another shows up.
    port.timeouts = COMMTIMEOUTS{50, 2, 500, 3, 700};
    const COMMTIMEOUTS foundTimeouts = port.timeouts;
    Attach();
    line.Detach();
    ASSERT_FALSE(port.statesSet.empty());
    // The last state written counts, since Attach and Configure wrote theirs before it.
    EXPECT_TRUE(SameState(port.statesSet.back(), found));
    ASSERT_FALSE(port.timeoutsSet.empty());
    const COMMTIMEOUTS& put = port.timeoutsSet.back();
    EXPECT_EQ(put.ReadIntervalTimeout, foundTimeouts.ReadIntervalTimeout);
    EXPECT_EQ(put.ReadTotalTimeoutMultiplier, foundTimeouts.ReadTotalTimeoutMultiplier);
    EXPECT_EQ(put.ReadTotalTimeoutConstant, foundTimeouts.ReadTotalTimeoutConstant);
    EXPECT_EQ(put.WriteTotalTimeoutMultiplier, foundTimeouts.WriteTotalTimeoutMultiplier);
    EXPECT_EQ(put.WriteTotalTimeoutConstant, foundTimeouts.WriteTotalTimeoutConstant);
    EXPECT_EQ(port.closeCount, 1);
    line.Detach();
    EXPECT_EQ(port.closeCount, 1) << "given back once";
}

TEST_F(CommLineTest, QueuedBytesLeaveBeforeTheSettingsComeBack)
{
    Attach();
    ASSERT_TRUE(line.Transmit('H', Second));
    // Restoring the old DCB while bytes are queued could send them at the wrong speed, so Detach
    // has to wait for the queue first.
    port.outputQueued = 3;
    line.Detach();
    EXPECT_GT(port.pauses, 0) << "waited for the queue";
    // All purges are checked, including any made while attaching, where clearing the receiver is
    // allowed.
    for (DWORD flags : port.purges)
        EXPECT_EQ(flags & PURGE_TXCLEAR, 0u) << "nothing queued was dropped";
}

TEST_F(CommLineTest, AQueueThatNeverDrainsIsDroppedAfterABoundedWait)
{
    Attach();
    port.outputQueued = 3;
    // With a queue that never empties, waiting alone would hang the program's exit; the last purge
    // must drop the output and the port must still be closed.
    port.drains = false;
    line.Detach();
    ASSERT_FALSE(port.purges.empty());
    EXPECT_NE(port.purges.back() & PURGE_TXCLEAR, 0u);
    EXPECT_LT(port.Milliseconds(), 1'000u + 2'000u) << "the wait is bounded";
    EXPECT_EQ(port.closeCount, 1);
}

TEST_F(CommLineTest, ABreakLeftOnIsTakenOffAtTheEnd)
{
    Attach();
    pc::LineSettings withBreak = At4800;
    // No later Configure ends this break, so Detach has to, or the far end would go on seeing the
    // line held in its break state.
    withBreak.breakOn = true;
    line.Configure(withBreak);
    line.Detach();
    EXPECT_EQ(port.breaksCleared, 1);
}

}  // namespace
}  // namespace platform::windows

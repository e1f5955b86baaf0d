// rttyoff on Linux's own serial drivers, in a guest under QEMU: the 16550A
// UARTs under the 8250 driver and an FTDI adapter under ftdi_sio, where the
// bytes go out paced at the programmed speed and a cable can be pulled. The
// bytes and their spacing are read where QEMU puts them, on this side's
// pseudo-terminals; the rest (the exit status, the console's screen,
// standard error, the modes of the line and of the console before and after,
// the station's files) comes in the guest's report. The guest's side of each
// case is tests/vm/in-guest/cases.sh; every device path a case names there
// is the guest's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_fixture.h"
#include "testing/guest_run.h"
#include "testing/model_lines.h"
#include "testing/test_receiver.h"
#include "testing/uart_counts.h"

namespace vm {
namespace {

using std::chrono::milliseconds;

// How far into the half-second pause a case acts on the running guest.
constexpr milliseconds IntoThePause{250};

// What --help says of a serial port that is there, for the guest's default
// ports: present, and not opened to see whether a UART answers behind it.
const std::string ComOneWiring = "COM1  /dev/ttyS0 (default): present, not checked\n";
const std::string ComTwoWiring = "COM2  /dev/ttyS1 (default): present, not checked\n";

// The character spacing shows the speed when most gaps between bytes sent
// back to back are about one character time. A busy machine may hold one
// byte back (the gap before it grows, the one after may shrink, or both
// come in one read), so the median of the gaps is what is judged: it
// tells 4800 from 2400 and 9600, and 1200 from 600 and 2400.
constexpr double ShortestSpacing = 0.85;  // of a character time
constexpr double LongestSpacing = 1.5;

// What a run of the program shows and leaves as the guest reports it.
class RunFindings {
public:
    RunFindings(const GuestReport& report, const std::string& run) : report_(report), run_(run) {}

    std::optional<TimedRun> Timing() const { return ParseTimedRun(Section("timing")); }
    std::vector<std::string> Screen() const { return TextRows(ScreenRows(Section("screen"))); }
    std::string StandardError() const { return Section("stderr"); }
    std::string Section(const std::string& name) const { return report_.Section(run_ + "." + name); }
    std::optional<long> UartBytesSentDuring(int uart) const
    {
        const auto before = UartBytesSent(Section("uarts-before"), uart);
        const auto after = UartBytesSent(Section("uarts-after"), uart);
        if (!before || !after)
            return std::nullopt;
        return *after - *before;
    }

private:
    const GuestReport& report_;
    std::string run_;
};

std::string Rows(const std::vector<std::string>& rows)
{
    std::string text;
    for (const std::string& row : rows)
        text += "  [" + row + "]\n";
    return text;
}

class KernelSerialTest : public ::testing::Test {
protected:
    // Everything a failure message needs: the bytes, the run's findings, the report.
    static std::string Explain(const std::vector<StampedByte>& bytes, const GuestReport& report)
    {
        const RunFindings run(report, "run1");
        return "bytes on the line:\n" + Describe(bytes) + "screen:\n" + Rows(run.Screen()) +
               "standard error:\n" + run.StandardError() + "timing:\n" + run.Section("timing") + report.Describe();
    }

    // Exactly the model's bytes, the spacing of its speed and the pause between.
    static void ExpectCommandsPaced(const std::vector<StampedByte>& bytes, const ModelLine& line,
                                    const GuestReport& report)
    {
        const std::vector<std::uint8_t> expected(line.bytes.begin(), line.bytes.end());
        ASSERT_EQ(Values(bytes), expected) << Explain(bytes, report);
        const double spacing = Median(CharacterGaps(bytes, line));
        EXPECT_GE(spacing, ShortestSpacing * line.characterMilliseconds)
            << "bytes closer than model " << line.model << "'s speed allows\n" << Explain(bytes, report);
        EXPECT_LE(spacing, LongestSpacing * line.characterMilliseconds)
            << "bytes further apart than model " << line.model << "'s speed needs\n" << Explain(bytes, report);
        const double pause = PauseMilliseconds(bytes, line);
        EXPECT_GE(pause, Milliseconds(e2e::ShortestPauseAccepted)) << Explain(bytes, report);
        EXPECT_LE(pause, Milliseconds(e2e::LongestPauseAccepted)) << Explain(bytes, report);
        std::printf("model %d: bytes %.3f ms apart (median; one character %.3f ms), pause %.3f ms\n", line.model,
                    spacing, line.characterMilliseconds, pause);
    }

    // The console and the line have their modes back, and the station's
    // files are as the guest made them: nothing written, nothing left.
    static void ExpectPutBack(const GuestReport& report, const ModelLine& line, int port, bool lineGone = false)
    {
        const RunFindings run(report, "run1");
        EXPECT_FALSE(run.Section("console-before").empty()) << report.Describe();
        EXPECT_EQ(run.Section("console-after"), run.Section("console-before")) << "the console's modes";
        EXPECT_FALSE(run.Section("line-before").empty()) << report.Describe();
        if (lineGone)
            EXPECT_EQ(run.Section("line-after"), "gone\n");
        else
            EXPECT_EQ(run.Section("line-after"), run.Section("line-before")) << "the line's modes";
        EXPECT_EQ(report.Section("station"), "@MONITOR.DAT\nCONFIG.DAT\n");
        EXPECT_EQ(report.Section("file:CONFIG.DAT"), line.StationFile(port));
        EXPECT_EQ(report.Section("file:@MONITOR.DAT"), "C");
    }

    static std::vector<std::string> TimedOut(std::size_t bytes)
    {
        std::vector<std::string> rows(bytes, e2e::Timeout);
        rows.push_back(e2e::NotTaken);
        return rows;
    }
};

// Both models on COM1 as the program finds it by default, /dev/ttyS0, the
// guest's first 16550A: no variable, no option.
class DefaultComOneTest : public KernelSerialTest, public ::testing::WithParamInterface<ModelLine> {};

TEST_P(DefaultComOneTest, SendsTheCommandsAtTheModelsSpeedWithTheHalfSecondPause)
{
    const ModelLine& line = GetParam();
    GuestRun guest({.name = "run", .parameters = {{"line", "uart"}, {"port", "1"}, {"model", std::to_string(line.model)}}});
    const GuestReport report = guest.Finish();
    const auto bytes = guest.ComOne().Bytes();
    ExpectCommandsPaced(bytes, line, report);

    const RunFindings run(report, "run1");
    const auto timing = run.Timing();
    ASSERT_TRUE(timing) << Explain(bytes, report);
    EXPECT_EQ(timing->exitCode, 0) << Explain(bytes, report);
    EXPECT_EQ(run.Screen(), std::vector<std::string>{e2e::Disabled}) << Explain(bytes, report);
    EXPECT_EQ(run.StandardError(), "");
    // The 8250 driver itself sent exactly these bytes.
    EXPECT_EQ(run.UartBytesSentDuring(0), static_cast<long>(line.bytes.size())) << Explain(bytes, report);
    ExpectPutBack(report, line, 1);
}

INSTANTIATE_TEST_SUITE_P(KernelSerial, DefaultComOneTest, ::testing::Values(Model535, Model525));

// COM2 by default, /dev/ttyS1, on a line whose far end raises no CTS (a
// pseudo-terminal the test holds, which has no modem lines): no byte may go.
TEST_F(KernelSerialTest, ComTwoWithoutClearToSendTimesOutEveryByte)
{
    e2e::Receiver farEnd;
    ASSERT_FALSE(farEnd.DeviceName().empty());
    GuestRun guest({.name = "run",
                    .parameters = {{"line", "uart"}, {"port", "2"}, {"model", "535"}},
                    .comTwoDevice = farEnd.DeviceName()});
    const GuestReport report = guest.Finish();
    farEnd.Stop();
    const auto bytes = guest.ComOne().Bytes();

    const RunFindings run(report, "run1");
    EXPECT_TRUE(farEnd.Bytes().empty()) << e2e::DescribeLine(farEnd.Simulator());
    EXPECT_TRUE(bytes.empty()) << "COM1 carried bytes\n" << Explain(bytes, report);
    EXPECT_EQ(run.UartBytesSentDuring(1), 0) << Explain(bytes, report);
    const auto timing = run.Timing();
    ASSERT_TRUE(timing) << Explain(bytes, report);
    EXPECT_EQ(timing->exitCode, 1) << Explain(bytes, report);
    EXPECT_EQ(run.Screen(), TimedOut(Model535.bytes.size())) << Explain(bytes, report);
    EXPECT_EQ(run.StandardError(), "");
    // The port was opened at the model's speed all the same: QEMU set its
    // far end as the guest's driver set the UART's divisor.
    const auto& settings = farEnd.Simulator().Settings();
    EXPECT_TRUE(std::any_of(settings.begin(), settings.end(),
                            [](const receiver_sim::LineSettingsSeen& seen) { return seen.Framing() == "4800 8N1"; }))
        << e2e::DescribeLine(farEnd.Simulator());
    ExpectPutBack(report, Model535, 2);
}

// The FTDI adapter, /dev/ttyUSB0, given with --com1.
TEST_F(KernelSerialTest, UsbAdapterTakesModel535sCommandsThroughFtdiSio)
{
    GuestRun guest({.name = "run",
                    .parameters = {{"line", "usb"}, {"port", "1"}, {"model", "535"}},
                    .usbAdapter = true});
    const GuestReport report = guest.Finish();
    const auto bytes = guest.UsbAdapter().Bytes();
    ExpectCommandsPaced(bytes, Model535, report);
    EXPECT_TRUE(guest.ComOne().Bytes().empty()) << "COM1's UART carried bytes";

    const RunFindings run(report, "run1");
    const auto timing = run.Timing();
    ASSERT_TRUE(timing) << Explain(bytes, report);
    EXPECT_EQ(timing->exitCode, 0) << Explain(bytes, report);
    EXPECT_EQ(run.Screen(), std::vector<std::string>{e2e::Disabled}) << Explain(bytes, report);
    EXPECT_EQ(run.StandardError(), "");
    ExpectPutBack(report, Model535, 1);
}

// The adapter pulled out of the running guest in the middle of the pause,
// a quarter of a second after X0 came through: H0 cannot go, and the run
// must not claim it did.
TEST_F(KernelSerialTest, UsbAdapterPulledInThePauseIsNoSuccess)
{
    GuestRun guest({.name = "run",
                    .parameters = {{"line", "usb"}, {"port", "1"}, {"model", "535"}},
                    .usbAdapter = true});
    const std::size_t beforePause = Model535.lastBeforePause + 1;
    ASSERT_TRUE(guest.UsbAdapter().WaitFor([&](const auto& bytes) { return bytes.size() >= beforePause; },
                                           milliseconds(120'000)))
        << Describe(guest.UsbAdapter().Bytes()) << guest.KernelLog();
    // Pulled at once, X0's carriage return would still be on its way as the
    // program sees it (the adapter's queue empties a little after the byte
    // reaches this side), and it would rightly count that byte as lost too.
    std::this_thread::sleep_until(guest.UsbAdapter().Bytes()[Model535.lastBeforePause].at + IntoThePause);
    guest.Machine().Unplug(UsbAdapterDeviceId);
    const GuestReport report = guest.Finish();
    const auto bytes = guest.UsbAdapter().Bytes();

    // Had the pull come only after the pause, H0 would be here.
    EXPECT_EQ(Values(bytes), std::vector<std::uint8_t>(Model535.bytes.begin(), Model535.bytes.begin() + 6))
        << Explain(bytes, report);
    const RunFindings run(report, "run1");
    const auto timing = run.Timing();
    ASSERT_TRUE(timing) << Explain(bytes, report);
    EXPECT_EQ(timing->exitCode, 1) << Explain(bytes, report);
    EXPECT_EQ(run.Screen(), TimedOut(3)) << Explain(bytes, report);
    // The guest's own adapter.
    EXPECT_EQ(run.StandardError(), "rttyoff: COM1: /dev/ttyUSB0: the device hung up\n");
    ExpectPutBack(report, Model535, 1, /*lineGone=*/true);
}

// SIGTERM in the pause on /dev/ttyS0 (the guest's first UART): the run
// ends with 255, H0 never goes, and the UART's modes are as they were
// before the run.
TEST_F(KernelSerialTest, SigtermInThePauseEndsTheRunAndPutsTheUartsModesBack)
{
    GuestRun guest({.name = "run",
                    .parameters = {{"line", "uart"},
                                   {"port", "1"},
                                   {"model", "535"},
                                   {"signal", "TERM"},
                                   {"into_pause", std::to_string(IntoThePause.count())}}});
    const GuestReport report = guest.Finish();
    const auto bytes = guest.ComOne().Bytes();

    const RunFindings run(report, "run1");
    const auto timing = run.Timing();
    ASSERT_TRUE(timing) << Explain(bytes, report);
    ASSERT_TRUE(timing->signalSent) << "the pause was never reached\n" << Explain(bytes, report);
    EXPECT_EQ(timing->exitCode, e2e::BreakExitCode) << Explain(bytes, report);
    const std::vector<std::uint8_t> beforePause(Model535.bytes.begin(), Model535.bytes.begin() + 6);
    EXPECT_EQ(Values(bytes), beforePause) << Explain(bytes, report);
    EXPECT_EQ(run.UartBytesSentDuring(0), 6) << "the 8250 driver sent more than H1 and X0\n" << Explain(bytes, report);
    const auto screen = run.Screen();
    EXPECT_EQ(std::find(screen.begin(), screen.end(), e2e::Disabled), screen.end()) << Rows(screen);
    ExpectPutBack(report, Model535, 1);
}

// --help in the guest, with nothing set: both UARTs are there as serial devices.
TEST_F(KernelSerialTest, HelpNamesTheGuestsUartsAsPresentSerialDevices)
{
    GuestRun guest({.name = "help"});
    const GuestReport report = guest.Finish();
    const std::string help = report.Section("help.out");
    EXPECT_EQ(report.Section("help.status"), "0\n") << report.Describe();
    EXPECT_NE(help.find(ComOneWiring), std::string::npos) << help;
    EXPECT_NE(help.find(ComTwoWiring), std::string::npos) << help;
    EXPECT_EQ(report.Section("help.err"), "");
}

}  // namespace
}  // namespace vm

// The real program with COM1 wired to a port server on 127.0.0.1 that does
// one thing wrong: floods the connection with telnet commands, never reads
// what it is sent, sets its port to other settings than asked, refuses
// binary transmission, never closes after the program's FIN, fills the
// receive buffer before it negotiates, or (over raw TCP) closes its own side
// and reads on.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/e2e_fixture.h"
#include "testing/exit_state_checks.h"
#include "testing/misbehaving_server.h"

namespace e2e {
namespace {

using Script = MisbehavingServer::Script;
using Flood = MisbehavingServer::Flood;
using FloodFrom = MisbehavingServer::FloodFrom;
using std::chrono::milliseconds;

constexpr std::int16_t Model = 535;
const std::vector<std::uint8_t> Commands{0x48, 0x31, 0x0D, 0x58, 0x30, 0x0D, 0x48, 0x30, 0x0D};
constexpr int TimeoutRows = 9;  // each byte of the three commands

// The bounds of a run over the network that these cases hold the program to.
constexpr milliseconds NegotiationBound{3'000};
// The end: the bytes' time at 4800 baud (2 ms for the last) plus 2 s.
constexpr milliseconds EndBound{2'003};
// What a program that keeps to a bound may take beyond it on a loaded
// machine: the exit, and the harness seeing it.
constexpr milliseconds Lateness{500};

const std::string RawNotice = "raw TCP cannot pass on the line settings (4800 baud, 8N1): the server's port keeps its own";
const std::string UnansweredNotice =
    "the server did not answer the COM-PORT-OPTION: used without it, so the speed and framing stay the server's own";
const std::string NotTakingReason = "the connection is not taking bytes";

std::optional<double> CpuSeconds(pid_t process)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    long ticks = 0;
    // utime and stime are fields 14 and 15; field 3 is the first after the name.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14)
            ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class NetworkFaultTest : public ProgramTest {
protected:
    std::unique_ptr<term_harness::TerminalSession> Run(const MisbehavingServer& server)
    {
        directory.WriteFile("@MONITOR.DAT", "C");
        directory.WriteFile("CONFIG.DAT", SettingsRecord(1, Model, 0, 0));
        return Start(server.Url());
    }

    static term_harness::ExitStatus Ended(term_harness::TerminalSession& session)
    {
        const auto status = session.WaitForExit();
        EXPECT_TRUE(status.has_value()) << "the program did not end\n" << session.ScreenText();
        return status.value_or(term_harness::ExitStatus{});
    }

    void ExpectDisabled(term_harness::TerminalSession& session)
    {
        for (int row = 1; row <= 25; ++row)
            ExpectRow(session, row, row == 5 ? Disabled : "");
    }

    // Every byte timed out, none was cleared away, and the last line says so.
    void ExpectNotTaken(term_harness::TerminalSession& session)
    {
        for (int row = 1; row <= TimeoutRows; ++row)
            ExpectRow(session, row, Timeout);
        ExpectRow(session, TimeoutRows + 1, NotTaken);
    }

    std::string Said(const MisbehavingServer& server, const std::string& what) const
    {
        return "rttyoff: COM1: " + server.Url() + ": " + what + "\n";
    }
};

// --- Floods of telnet commands ----------------------------------------------

struct FloodCase {
    const char* name;
    Flood flood;
    FloodFrom from;
    bool negotiates;  // a server that answers every command, or one that says nothing but the flood
};

void PrintTo(const FloodCase& c, std::ostream* out)
{
    *out << c.name;
}

class TelnetFloodTest : public NetworkFaultTest, public ::testing::WithParamInterface<FloodCase> {};

// A flood from the connection leaves the negotiation unanswered: the
// server is used without the option after its bound. One from the first
// data byte comes from a server that has answered everything.
TEST_P(TelnetFloodTest, TheCommandsGoOutWhole)
{
    const FloodCase& c = GetParam();
    Script script;
    script.flood = c.flood;
    script.floodFrom = c.from;
    script.negotiates = c.negotiates;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    const term_harness::ExitStatus status = Ended(*session);
    EXPECT_EQ(status.code, 0) << session->ScreenText() << session->StandardError();
    EXPECT_EQ(server.Data(), Commands);
    ExpectDisabled(*session);
    EXPECT_EQ(session->StandardError(), c.negotiates ? "" : Said(server, UnansweredNotice));
    EXPECT_GT(server.SentBytes(), 1'000'000u) << "the flood did not flow";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TelnetFloodTest,
    ::testing::Values(FloodCase{"NopsFromTheConnection", Flood::Nop, FloodFrom::Connection, false},
                      FloodCase{"NopsFromTheFirstDataByte", Flood::Nop, FloodFrom::FirstDataByte, true},
                      FloodCase{"LineStatesFromTheFirstDataByte", Flood::LineState, FloodFrom::FirstDataByte, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct FloodBreakCase {
    const char* name;
    FloodFrom from;
    int signal;
};

void PrintTo(const FloodBreakCase& c, std::ostream* out)
{
    *out << c.name;
}

class FloodBreakTest : public NetworkFaultTest, public ::testing::WithParamInterface<FloodBreakCase> {};

TEST_P(FloodBreakTest, ABreakEndsTheRunAtOnce)
{
    const FloodBreakCase& c = GetParam();
    Script script;
    script.flood = Flood::Nop;
    script.floodFrom = c.from;
    script.negotiates = c.from == FloodFrom::FirstDataByte;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    // In the negotiation, or in the flood that came with the first byte.
    ASSERT_TRUE(MisbehavingServer::WaitFor([&] {
        return c.from == FloodFrom::Connection ? server.Connected() && server.SentBytes() > 1'000'000
                                               : !server.Data().empty() && server.SentBytes() > 1'000'000;
    }));
    const auto signalled = MisbehavingServer::Clock::now();
    session->Signal(c.signal);
    const term_harness::ExitStatus status = Ended(*session);
    const auto took = MisbehavingServer::Clock::now() - signalled;
    EXPECT_EQ(status.code, BreakExitCode) << session->StandardError();
    if (!term_harness::UnderLauncher()) {
        // Not at a bound: well before the negotiation's.
        EXPECT_LT(took, Lateness) << "the break acted after "
                                  << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
    }
    if (c.from == FloodFrom::Connection) {
        EXPECT_EQ(session->StandardError(), Said(server, "interrupted"));
    }
    EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), SettingsRecord(1, Model, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, FloodBreakTest,
    ::testing::Values(FloodBreakCase{"SigtermInTheNegotiation", FloodFrom::Connection, SIGTERM},
                      FloodBreakCase{"SigintAfterTheFirstByte", FloodFrom::FirstDataByte, SIGINT}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- A server that never reads ----------------------------------------------

// Each IAC WILL 99 asks for an answer (libtelnet's IAC DONT 99), and the
// server takes none of them: what waits to go to it stays small. Before it
// has negotiated, it never answers the program's negotiation; after it has
// (its offer made first, as ser2net makes it), its connection takes no byte.
struct NeverReadsCase {
    const char* name;
    bool offersFirst;
    bool portFailure;
    std::vector<std::string> said;
};

void PrintTo(const NeverReadsCase& c, std::ostream* out)
{
    *out << c.name;
}

class NeverReadsTest : public NetworkFaultTest, public ::testing::WithParamInterface<NeverReadsCase> {};

TEST_P(NeverReadsTest, AnswersToItStaySmallAndTheRunFails)
{
    const NeverReadsCase& c = GetParam();
    Script script;
    script.offersFirst = c.offersFirst;
    script.flood = Flood::UnknownOption;
    script.reads = false;
    script.floodBytes = 64u << 20;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    // The program's own peak, read while it still runs.
    std::optional<long> peak;
    const int lastRow = c.portFailure ? 1 : TimeoutRows + 1;
    const char* const last = c.portFailure ? PortFailure : NotTaken;
    ASSERT_TRUE(session->WaitFor([&] {
        if (const auto now = session->PeakMemoryKilobytes())
            peak = now;
        return session->RowText(lastRow) == last;
    }, milliseconds(60'000))) << session->ScreenText();
    const term_harness::ExitStatus status = Ended(*session);
    EXPECT_EQ(status.code, 1);
    if (!c.portFailure)
        ExpectNotTaken(*session);
    EXPECT_TRUE(server.Data().empty());
    std::string said;
    for (const std::string& line : c.said)
        said += Said(server, line);
    EXPECT_EQ(session->StandardError(), said);
    if (!term_harness::UnderLauncher()) {
        ASSERT_TRUE(peak.has_value());
        EXPECT_LT(*peak, 32 * 1024) << "kilobytes held at once, after " << server.SentBytes() << " bytes of flood";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NeverReadsTest,
    ::testing::Values(NeverReadsCase{"BeforeItNegotiates", false, true,
                                     {"the server did not answer the telnet negotiation"}},
                      NeverReadsCase{"OnceItHasOfferedTheOption", true, false,
                                     {"the server did not confirm the line settings (4800 baud, 8N1): used as set",
                                      NotTakingReason}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Other line settings than asked -----------------------------------------

struct SettingsCase {
    const char* name;
    std::optional<std::uint32_t> baud;
    std::optional<std::uint8_t> dataSize;
    std::optional<std::uint8_t> parity;  // RFC 2217's values: 1 none, 2 odd, 3 even
    const char* reason;
};

void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class OtherSettingsTest : public NetworkFaultTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(OtherSettingsTest, NoByteGoesOutAndTheRunFails)
{
    const SettingsCase& c = GetParam();
    Script script;
    script.setsBaudRate = c.baud;
    script.setsDataSize = c.dataSize;
    script.setsParity = c.parity;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    const term_harness::ExitStatus status = Ended(*session);
    EXPECT_EQ(status.code, 1);
    ExpectNotTaken(*session);
    EXPECT_TRUE(server.Data().empty());
    EXPECT_EQ(session->StandardError(), Said(server, c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, OtherSettingsTest,
    ::testing::Values(SettingsCase{"AnotherSpeed", 300, std::nullopt, std::nullopt,
                                   "the server set its port to 300 baud instead of 4800 baud"},
                      SettingsCase{"SevenBitsEvenParity", std::nullopt, 7, 3,
                                   "the server set its port to 7 data bits and even parity instead of 8 data bits and "
                                   "no parity"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(NetworkFaultTest, AServerThatDoesNotAnswerTheSettingsIsUsedAsSetWithAWarning)
{
    Script script;
    script.answersCommands = false;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    const term_harness::ExitStatus status = Ended(*session);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(server.Data(), Commands);
    ExpectDisabled(*session);
    EXPECT_EQ(session->StandardError(),
              Said(server, "the server did not confirm the line settings (4800 baud, 8N1): used as set"));
}

// --- The end ----------------------------------------------------------------

// It takes the line-state mask and never reports, so the last byte is out
// only at the bound; then it never answers the FIN. The close keeps to the
// same bound.
TEST_F(NetworkFaultTest, AServerThatNeverClosesEndsTheRunWithinTheEndsBound)
{
    Script script;
    script.promisesLineState = true;
    script.closesWhenTheClientDoes = false;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    const term_harness::ExitStatus status = Ended(*session);
    const auto ended = MisbehavingServer::Clock::now();
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(server.Data(), Commands);
    ExpectDisabled(*session);
    EXPECT_EQ(session->StandardError(), "");
    EXPECT_TRUE(server.ClientClosedAt().has_value()) << "no FIN";
    const auto lastByte = server.LastDataAt();
    ASSERT_TRUE(lastByte.has_value());
    if (!term_harness::UnderLauncher()) {
        EXPECT_LT(ended - *lastByte, EndBound + Lateness)
            << "the end took " << std::chrono::duration_cast<milliseconds>(ended - *lastByte).count()
            << " ms after the last byte";
    }
}

// --- Binary transmission refused --------------------------------------------

TEST_F(NetworkFaultTest, AServerThatRefusesBinaryIsUsedInTextModeWithAWarning)
{
    Script script;
    script.refusesBinary = true;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    const term_harness::ExitStatus status = Ended(*session);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(server.Data(), Commands);
    ExpectDisabled(*session);
    EXPECT_EQ(session->StandardError(),
              Said(server, "the server refused binary transmission: used in telnet's text mode, where a server may "
                           "change the carriage returns it passes on"));
}

// --- A full receive buffer during the negotiation ---------------------------

// More bytes from its port than the line holds, ahead of its answers: the
// negotiation waits its bound out without spinning on what it cannot take.
TEST_F(NetworkFaultTest, AWaitWithTheReceiveBufferFullWaitsWithoutSpinning)
{
    Script script;
    script.dataFirst = 16 * 1024;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    const pid_t program = session->ProcessId();
    // Past most of the negotiation's bound: the program is still waiting in it.
    std::optional<double> cpu;
    const auto connected = MisbehavingServer::Clock::now();
    ASSERT_TRUE(MisbehavingServer::WaitFor([&] { return server.Connected(); }));
    ASSERT_TRUE(MisbehavingServer::WaitFor([&] {
        if (!server.Data().empty() || !session->Running())
            return true;
        cpu = CpuSeconds(program);
        return false;
    }, milliseconds(30'000)));
    const auto waited = MisbehavingServer::Clock::now() - connected;
    const term_harness::ExitStatus status = Ended(*session);
    EXPECT_EQ(status.code, 1);
    ExpectRow(*session, 1, PortFailure);
    EXPECT_EQ(session->StandardError(), Said(server, "the server did not answer the telnet negotiation"));
    if (!term_harness::UnderLauncher()) {
        ASSERT_TRUE(cpu.has_value());
        EXPECT_GE(waited, NegotiationBound / 2);
        EXPECT_LT(*cpu, 0.5) << "seconds of CPU in a wait of "
                             << std::chrono::duration_cast<milliseconds>(waited).count() << " ms";
    }
}

// --- A raw port's server that closes its side -------------------------------

TEST_F(NetworkFaultTest, ARawServerThatClosesItsSideAndReadsOnGetsTheCommands)
{
    Script script;
    script.protocol = MisbehavingServer::Protocol::Raw;
    script.closesItsSideAtOnce = true;
    MisbehavingServer server(script);
    ASSERT_TRUE(server.Listening());
    auto session = Run(server);
    const term_harness::ExitStatus status = Ended(*session);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(server.Data(), Commands);
    ExpectDisabled(*session);
    EXPECT_EQ(session->StandardError(), Said(server, RawNotice));
}

}  // namespace
}  // namespace e2e

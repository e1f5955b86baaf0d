// The real program with COM1 wired to a serial port on the network: a real
// ser2net serving the pretend receiver's pseudo-terminal over rfc2217://,
// plain telnet and socket://, and servers that cannot be reached, never
// answer, or go away in the middle of a run.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_fixture.h"
#include "testing/receiver_commands.h"
#include "testing/ser2net_server.h"
#include "testing/settings_record.h"

namespace e2e {
namespace {

constexpr const char* Monitor = "C";

struct Model {
    const platform::testing::ReceiverCommands* commands;
    const char* serverSpeed;  // the server's own setting for its port, at the model's speed
};

void PrintTo(const Model& model, std::ostream* out)
{
    *out << "model " << model.commands->model;
}

const Model Model525{&platform::testing::Model525Commands, "1200n81"};
const Model Model535{&platform::testing::Model535Commands, "4800n81"};

#define REQUIRE_SER2NET()                                                                        \
    if (!Ser2netInstalled())                                                                     \
    GTEST_SKIP() << Ser2netProgram << " is not installed (apt-get install ser2net); "            \
                 << "the network serial lines are tried against it"

class NetworkLineTest : public ProgramTest {
protected:
    void Configure(std::int16_t model) const
    {
        directory.WriteFile("@MONITOR.DAT", Monitor);
        directory.WriteFile("CONFIG.DAT", platform::testing::SettingsRecord(1, model));
    }

    // COM1 wired to `url` through RTTYOFF_COM1, or for this run with --com1.
    std::unique_ptr<term_harness::TerminalSession> Run(const std::string& url, bool asOption = false)
    {
        if (!asOption)
            return Start(url);
        term_harness::LaunchOptions options;
        options.program = RTTYOFF_BINARY;
        options.environment = Environment("/dev/rttyoff-test-no-com1");
        options.arguments = {"--com1", url};
        options.workingDirectory = directory.Path().string();
        return std::make_unique<term_harness::TerminalSession>(options);
    }

    static void ExpectExitCode(term_harness::TerminalSession& session, int code)
    {
        const auto status = session.WaitForExit();
        ASSERT_TRUE(status.has_value()) << "the program did not end\n" << session.ScreenText();
        EXPECT_EQ(status->code, code) << session.ScreenText() << session.StandardError();
    }

    void ExpectFilesUnchanged(std::int16_t model) const
    {
        EXPECT_EQ(directory.Entries(), (std::vector<std::string>{"@MONITOR.DAT", "CONFIG.DAT"}));
        EXPECT_EQ(directory.ReadFile("CONFIG.DAT"), platform::testing::SettingsRecord(1, model));
    }

    void ExpectClosingScreen(term_harness::TerminalSession& session)
    {
        for (int row = 1; row <= 25; ++row)
            ExpectRow(session, row, row == 5 ? Disabled : "");
    }
};

// --- The commands over each kind of server ----------------------------------

enum class Wiring : std::uint8_t {
    Variable,       // RTTYOFF_COM1=rfc2217://127.0.0.1:PORT
    OptionByName,   // --com1 rfc2217://localhost:PORT
    Ipv6Literal,    // RTTYOFF_COM1=rfc2217://[::1]:PORT
};

struct Rfc2217Case {
    const char* name;
    const Model* model;
    Wiring wiring;
};

void PrintTo(const Rfc2217Case& c, std::ostream* out)
{
    *out << c.name;
}

class Rfc2217Test : public NetworkLineTest, public ::testing::WithParamInterface<Rfc2217Case> {};

TEST_P(Rfc2217Test, TheReceiverGetsTheCommandsAtTheSpeedTheProgramSetAndThePauseBetween)
{
    REQUIRE_SER2NET();
    const Rfc2217Case& c = GetParam();
    const Model& model = *c.model;
    Configure(model.commands->model);
    Receiver receiver;
    // The server's own speed is not the model's: the receiver gets the
    // model's only if the program's setting reached the port.
    Ser2net server(receiver.DeviceName(), Ser2net::Accepter::Rfc2217, "9600n81", c.wiring == Wiring::Ipv6Literal);
    ASSERT_TRUE(server.Running()) << server.Problem();
    const std::string port = std::to_string(server.Port());
    std::string url = server.Url();
    if (c.wiring == Wiring::OptionByName)
        url = "rfc2217://localhost:" + port;
    auto session = Run(url, c.wiring == Wiring::OptionByName);
    ExpectExitCode(*session, 0);
    ExpectCommandsOnTheLine(receiver, *model.commands);
    ExpectClosingScreen(*session);
    EXPECT_EQ(session->StandardError(), "");
    ExpectFilesUnchanged(model.commands->model);
}

INSTANTIATE_TEST_SUITE_P(
    ModelsAndWirings, Rfc2217Test,
    ::testing::Values(Rfc2217Case{"Model525", &Model525, Wiring::Variable},
                      Rfc2217Case{"Model535", &Model535, Wiring::Variable},
                      Rfc2217Case{"Model535ByNameOnTheCommandLine", &Model535, Wiring::OptionByName},
                      Rfc2217Case{"Model535OverIpv6", &Model535, Wiring::Ipv6Literal}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct FixedPortCase {
    const char* name;
    const Model* model;
    Ser2net::Accepter accepter;
    const char* notice;  // on standard error, after the port and its URL
};

void PrintTo(const FixedPortCase& c, std::ostream* out)
{
    *out << c.name;
}

class FixedPortTest : public NetworkLineTest, public ::testing::WithParamInterface<FixedPortCase> {};

TEST_P(FixedPortTest, TheCommandsGoAtTheServersSpeedAndStandardErrorSaysSoOnce)
{
    REQUIRE_SER2NET();
    const FixedPortCase& c = GetParam();
    const Model& model = *c.model;
    Configure(model.commands->model);
    Receiver receiver;
    Ser2net server(receiver.DeviceName(), c.accepter, model.serverSpeed);
    ASSERT_TRUE(server.Running()) << server.Problem();
    auto session = Run(server.Url());
    ExpectExitCode(*session, 0);
    ExpectCommandsOnTheLine(receiver, *model.commands);
    ExpectClosingScreen(*session);
    EXPECT_EQ(session->StandardError(), "rttyoff: COM1: " + server.Url() + ": " + c.notice + "\n");
    ExpectFilesUnchanged(model.commands->model);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FixedPortTest,
    ::testing::Values(
        FixedPortCase{"RawTcpModel525", &Model525, Ser2net::Accepter::Raw,
                      "raw TCP cannot pass on the line settings (1200 baud, 8N1): the server's port keeps its own"},
        FixedPortCase{"RawTcpModel535", &Model535, Ser2net::Accepter::Raw,
                      "raw TCP cannot pass on the line settings (4800 baud, 8N1): the server's port keeps its own"},
        FixedPortCase{"TelnetWithoutComPortOption", &Model535, Ser2net::Accepter::Telnet,
                      "the server refused the COM-PORT-OPTION: used without it, so the speed and framing stay the "
                      "server's own"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Servers that cannot be had ---------------------------------------------

// A TCP listener on the loopback address that takes connections and never
// says a word, as a raw port with nothing behind it does; or, with its
// queue of connections full and never taken, one that never answers a
// connection at all.
class MuteListener {
public:
    enum class Kind : std::uint8_t { Accepting, Full };

    explicit MuteListener(Kind kind)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, kind == Kind::Full ? 0 : 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (kind == Kind::Full) {
            // The kernel queues one connection beyond a backlog of 0; a SYN
            // that finds the queue full is dropped, and its sender waits.
            for (int& filler : fillers_) {
                filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            }
            return;
        }
        thread_ = std::thread([this] {
            std::vector<int> clients;
            while (!stop_) {
                std::vector<pollfd> watched{{fd_, POLLIN, 0}};
                for (const int client : clients)
                    watched.push_back({client, POLLIN, 0});
                if (poll(watched.data(), watched.size(), 20) <= 0)
                    continue;
                if (watched[0].revents & POLLIN) {
                    const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) {
                        clients.push_back(client);
                        ++accepted_;
                    }
                }
                for (std::size_t index = 1; index < watched.size(); ++index) {
                    char discard[256];
                    if (watched[index].revents & POLLIN)
                        read(watched[index].fd, discard, sizeof discard);
                }
            }
            for (const int client : clients)
                close(client);
        });
    }
    ~MuteListener()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (const int filler : fillers_)
            if (filler >= 0)
                close(filler);
        if (fd_ >= 0)
            close(fd_);
    }
    MuteListener(const MuteListener&) = delete;
    MuteListener& operator=(const MuteListener&) = delete;

    std::uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::array<int, 3> fillers_{-1, -1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// A name server on 127.0.0.1 that takes every question and answers none,
// made this process's (and so the program's) only one through a private
// mount of resolv.conf. Needs root for port 53 and the mount.
class SilentNameServer {
public:
    SilentNameServer()
    {
        if (geteuid() != 0) {
            problem_ = "a name server on port 53 needs root";
            return;
        }
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            problem_ = "port 53 of 127.0.0.1 is taken";
            return;
        }
        char pattern[] = "/tmp/rttyoff-resolv-XXXXXX";
        const int file = mkstemp(pattern);
        if (file < 0) {
            problem_ = "no file for resolv.conf";
            return;
        }
        close(file);
        configuration_ = pattern;
        // One question, and a long wait for its answer: longer than the
        // program's bound for connecting.
        std::ofstream(configuration_) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
        if (!platform::testing::EnterPrivateMountNamespace() ||
            mount(configuration_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            problem_ = "resolv.conf cannot be mounted over here";
    }
    ~SilentNameServer()
    {
        if (fd_ >= 0)
            close(fd_);
        if (!configuration_.empty())
            unlink(configuration_.c_str());
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    const std::string& Problem() const { return problem_; }

private:
    int fd_ = -1;
    std::string configuration_;
    std::string problem_;
};

struct Unreachable {
    const char* name;
    // Makes the server (if any) for the case; the URL to wire, or empty
    // with `skip` set when the case cannot be made here.
    std::function<std::string(std::shared_ptr<void>& held, std::string& skip)> prepare;
    const char* reason;
};

void PrintTo(const Unreachable& c, std::ostream* out)
{
    *out << c.name;
}

class UnreachableTest : public NetworkLineTest, public ::testing::WithParamInterface<Unreachable> {};

TEST_P(UnreachableTest, ShowsComPortFailureAndSaysWhyWithinTheBound)
{
    const Unreachable& c = GetParam();
    std::shared_ptr<void> held;
    std::string skip;
    const std::string url = c.prepare(held, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    Configure(Model535.commands->model);
    auto session = Run(url);
    // Within its bound, which the session's wait outlasts.
    ExpectExitCode(*session, 1);
    ExpectRow(*session, 1, PortFailure);
    for (int row = 2; row <= 25; ++row)
        ExpectRow(*session, row, "");
    // One line, which names the port, the URL and the reason (a server's
    // own words after it, where it gave any).
    const std::string error = session->StandardError();
    EXPECT_EQ(error.rfind("rttyoff: COM1: " + url + ": " + c.reason, 0), 0u) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_TRUE(error.ends_with("\n")) << error;
    ExpectFilesUnchanged(Model535.commands->model);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, UnreachableTest,
    ::testing::Values(
        Unreachable{"NothingListening",
                    [](std::shared_ptr<void>&, std::string&) {
                        return "rfc2217://127.0.0.1:" + std::to_string(FreeLoopbackPort());
                    },
                    "connection refused"},
        // An empty label: the resolver refuses the name at once, without
        // asking any name server, so the test needs none.
        Unreachable{"NameThatDoesNotResolve",
                    [](std::shared_ptr<void>&, std::string&) {
                        return std::string("rfc2217://rttyoff-test..invalid:2217");
                    },
                    "host not found"},
        Unreachable{"ServerThatNeverAnswersTheNegotiation",
                    [](std::shared_ptr<void>& held, std::string&) {
                        auto listener = std::make_shared<MuteListener>(MuteListener::Kind::Accepting);
                        held = listener;
                        return "rfc2217://127.0.0.1:" + std::to_string(listener->Port());
                    },
                    "the server did not answer the telnet negotiation"},
        Unreachable{"ServerThatNeverTakesTheConnection",
                    [](std::shared_ptr<void>& held, std::string&) {
                        auto listener = std::make_shared<MuteListener>(MuteListener::Kind::Full);
                        held = listener;
                        return "socket://127.0.0.1:" + std::to_string(listener->Port());
                    },
                    "connect timed out"},
        // ser2net says why before it closes the connection.
        Unreachable{"ServerWhosePortCannotBeOpened",
                    [](std::shared_ptr<void>& held, std::string& skip) {
                        if (!Ser2netInstalled()) {
                            skip = std::string(Ser2netProgram) + " is not installed (apt-get install ser2net)";
                            return std::string();
                        }
                        auto server = std::make_shared<Ser2net>("/dev/rttyoff-test-no-receiver",
                                                                Ser2net::Accepter::Rfc2217);
                        held = server;
                        if (!server->Running())
                            skip = server->Problem();
                        return server->Url();
                    },
                    "the connection dropped (the server said \"Device open failure"},
        Unreachable{"NameServerThatNeverAnswers",
                    [](std::shared_ptr<void>& held, std::string& skip) {
                        auto server = std::make_shared<SilentNameServer>();
                        held = server;
                        skip = server->Problem();
                        return std::string("rfc2217://rttyoff-test.example:2217");
                    },
                    "the host name lookup timed out"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Ctrl-Break while the connection is made --------------------------------

TEST_F(NetworkLineTest, ABreakDuringTheNegotiationEndsTheRunThereAndThen)
{
    // Not at the negotiation's bound: the reason would then be that the
    // server did not answer.
    MuteListener listener(MuteListener::Kind::Accepting);
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(listener.Port());
    Configure(Model535.commands->model);
    auto session = Run(url);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (listener.Accepted() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(listener.Accepted(), 1);
    session->Signal(SIGINT);
    ExpectExitCode(*session, 255);
    EXPECT_EQ(session->StandardError(), "rttyoff: COM1: " + url + ": interrupted\n");
    ExpectFilesUnchanged(Model535.commands->model);
}

// --- The server goes away in the middle of a run ----------------------------

// Long after the last byte before the pause has gone out, long before the pause ends.
constexpr std::chrono::milliseconds IntoThePause{250};

class ServerGoneTest : public NetworkLineTest, public ::testing::WithParamInterface<Model> {};

TEST_P(ServerGoneTest, TheBytesLeftTimeOutAndTheRunSaysTheCommandsWereNotTaken)
{
    REQUIRE_SER2NET();
    const Model& model = GetParam();
    Configure(model.commands->model);
    Receiver receiver;
    Ser2net server(receiver.DeviceName(), Ser2net::Accepter::Rfc2217);
    ASSERT_TRUE(server.Running()) << server.Problem();
    auto session = Run(server.Url());
    const std::size_t beforePause = model.commands->beforePause;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (receiver.BytesSoFar() < beforePause && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(receiver.BytesSoFar(), beforePause);
    std::this_thread::sleep_for(IntoThePause);
    server.Kill();

    ExpectExitCode(*session, 1);
    ASSERT_TRUE(receiver.WaitForClose());
    EXPECT_EQ(receiver.Bytes(), model.commands->BeforePause()) << DescribeLine(receiver.Simulator());
    // Each byte of the last command timed out, and the screen was not cleared
    // over them. The byte before the pause counts as out only once the server
    // has confirmed it: a server killed before its answer was read (a loaded
    // machine can hold the program back that long) never confirms it, and the
    // end's wait for the transmitter times out on it as well.
    const int lastCommand = static_cast<int>(model.commands->AfterPause().size());
    int notTakenRow = 0;
    EXPECT_TRUE(session->WaitFor([&] {
        for (const int row : {lastCommand + 1, lastCommand + 2}) {
            if (session->RowText(row) == NotTaken)
                notTakenRow = row;
        }
        return notTakenRow != 0;
    })) << session->ScreenText();
    for (int row = 1; row < notTakenRow; ++row)
        ExpectRow(*session, row, Timeout);
    for (int row = notTakenRow + 1; row <= 25; ++row)
        ExpectRow(*session, row, "");
    EXPECT_EQ(session->StandardError(), "rttyoff: COM1: " + server.Url() + ": the connection dropped\n");
    ExpectFilesUnchanged(model.commands->model);
}

INSTANTIATE_TEST_SUITE_P(Models, ServerGoneTest, ::testing::Values(Model525, Model535),
                         [](const auto& testInfo) { return "Model" + std::to_string(testInfo.param.commands->model); });

// --- The usage -------------------------------------------------------------

TEST_F(NetworkLineTest, TheUsageShowsANetworkPortWithoutConnectingToIt)
{
    MuteListener listener(MuteListener::Kind::Accepting);
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(listener.Port());
    term_harness::LaunchOptions options;
    options.program = RTTYOFF_BINARY;
    options.environment = Environment("/dev/rttyoff-test-no-com1");
    options.environment.push_back("RTTYOFF_COM2=socket://[::1]");
    std::erase_if(options.environment, [](const std::string& entry) { return entry.starts_with("RTTYOFF_COM2=/"); });
    options.arguments = {"--com1", url, "--help"};
    options.workingDirectory = directory.Path().string();
    term_harness::TerminalSession session(options);
    ExpectExitCode(session, 0);
    const std::string output = session.RawOutput();
    EXPECT_NE(output.find("  COM1  " + url + " (--com1): network"), std::string::npos) << output;
    EXPECT_NE(output.find("  COM2  socket://[::1] (RTTYOFF_COM2): not a valid network address"), std::string::npos)
        << output;
    EXPECT_EQ(listener.Accepted(), 0);
}

}  // namespace
}  // namespace e2e

// The network serial line against a port server scripted in memory, in
// virtual time: the negotiation and its bounds, the port's settings and
// control lines, CTS, the bytes both ways, and when the last byte counts as
// out at the far end.

#include "platform/host/network/network_serial_line.h"

#include <gtest/gtest.h>
#include <libtelnet.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/host/network/com_port_option.h"
#include "platform/runtime/break_request.h"
#include "testing/linked_telnet.h"
#include "testing/receiver_commands.h"
#include "testing/virtual_clock.h"

namespace platform::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::testing::VirtualClock;
// The line carries the receiver's commands; any bytes would do.
const platform::testing::ReceiverCommands& Commands535 = platform::testing::Model535Commands;
using rfc2217::Command;
using rfc2217::Control;

constexpr std::uint8_t Iac = 0xFF;

// How the scripted server behaves.
struct ServerScript {
    enum class Answer : std::uint8_t {
        Accepts,        // DO COM-PORT-OPTION
        Refuses,        // DONT
        NegotiatesOnly, // offers an option of its own, says nothing of COM-PORT-OPTION
        Silent,         // a raw TCP port: no telnet at all
    };
    Answer answer = Answer::Accepts;
    bool offersFirst = false;          // sends DO COM-PORT-OPTION before the client asks, as ser2net does
    bool answersModemLines = true;     // replies to SET-CONTROL DTR and RTS
    bool answersFlowControl = true;
    std::optional<std::uint8_t> modemState;  // reported once the mask is set
    bool confirmsLineStateMask = false;
    bool refusesBinary = false;
    bool answersSettings = true;  // the speed and framing, with what its port runs at
    std::optional<std::uint32_t> setsBaudRate;  // answers every speed with this one
    std::optional<std::uint8_t> setsDataSize;
    std::optional<std::uint8_t> setsParity;
    std::string connectProblem;
    std::string closesSaying;  // says this once connected, and closes the connection
    // Says this and closes when the first COM-PORT-OPTION command comes, as
    // ser2net does once it finds it cannot open its port.
    std::string closesOnFirstCommand;
};

ServerScript Script(void (*change)(ServerScript&))
{
    ServerScript script;
    change(script);
    return script;
}

// A port server in memory behind the Socket interface, speaking telnet
// through libtelnet as the server side does. It answers as it reads, so
// its answers are there for the line's next look.
class ScriptedServer final : public Socket {
public:
    explicit ScriptedServer(ServerScript script) : script_(std::move(script))
    {
        static constexpr telnet_telopt_t Accepting[] = {
            {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
            {rfc2217::ComPortOption, TELNET_WONT, TELNET_DO},
            {-1, 0, 0},
        };
        static constexpr telnet_telopt_t Refusing[] = {
            {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
            {-1, 0, 0},
        };
        static constexpr telnet_telopt_t RefusingBinary[] = {
            {rfc2217::ComPortOption, TELNET_WONT, TELNET_DO},
            {-1, 0, 0},
        };
        if (script_.answer == ServerScript::Answer::Silent)
            return;
        const bool proxy = script_.answer == ServerScript::Answer::NegotiatesOnly;
        const telnet_telopt_t* const options = script_.answer != ServerScript::Answer::Accepts ? Refusing
                                               : script_.refusesBinary                         ? RefusingBinary
                                                                                               : Accepting;
        telnet_ = telnet_init(options, OnEvent, proxy ? TELNET_FLAG_PROXY : 0, this);
    }
    ~ScriptedServer() override
    {
        if (telnet_ != nullptr)
            telnet_free(telnet_);
    }

    // Socket
    std::string Connect(const std::string& host, std::uint16_t port, Microseconds) override
    {
        host_ = host;
        port_ = port;
        if (!script_.connectProblem.empty())
            return script_.connectProblem;
        if (script_.offersFirst)
            telnet_negotiate(telnet_, TELNET_DO, rfc2217::ComPortOption);
        if (script_.answer == ServerScript::Answer::NegotiatesOnly)
            telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
        if (!script_.closesSaying.empty()) {
            SendFromPort(std::span(reinterpret_cast<const std::uint8_t*>(script_.closesSaying.data()),
                                   script_.closesSaying.size()));
            dropped_ = true;
        }
        return {};
    }
    std::optional<std::size_t> Send(std::span<const std::uint8_t> bytes) override
    {
        if (dropped_)
            return std::nullopt;
        if (full_)
            return 0;
        segments_.emplace_back(bytes.begin(), bytes.end());
        if (holdAcknowledgements_)
            unacknowledged_ += bytes.size();
        if (telnet_ != nullptr)
            telnet_recv(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        else
            portData_.insert(portData_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer) override
    {
        if (floodLeft_ > 0)
            return Flooding(buffer);
        if (toClient_.empty())
            return dropped_ ? std::nullopt : std::optional<std::size_t>(0);
        const std::size_t count = std::min(buffer.size(), toClient_.size());
        std::copy_n(toClient_.begin(), count, buffer.begin());
        toClient_.erase(toClient_.begin(), toClient_.begin() + static_cast<std::ptrdiff_t>(count));
        return count;
    }
    bool FarEndClosed() const override { return closedItsSide_ && toClient_.empty(); }
    std::optional<std::size_t> Unacknowledged() override { return unacknowledged_; }
    int ReadableDescriptor() const override { return ReadableMark; }
    void Close(Microseconds timeout) override
    {
        closed_ = true;
        closeTimeout_ = timeout;
    }

    // A descriptor number the line hands on to its waits, never waited on here.
    static constexpr int ReadableMark = 7;

    // The test's controls.
    void Drop() { dropped_ = true; }
    // Sends no more, and reads on.
    void CloseItsSide() { closedItsSide_ = true; }
    // From now on sends `unit` (a telnet command) over and over, `total`
    // bytes in all, whatever else it has to say.
    void Flood(Bytes unit, std::size_t total)
    {
        floodUnit_ = std::move(unit);
        floodLeft_ = total;
    }
    void StopTakingBytes(bool full) { full_ = full; }
    void HoldAcknowledgements() { holdAcknowledgements_ = true; }
    void AcknowledgeAll() { unacknowledged_ = 0; }
    void ForgetWhatCame()
    {
        segments_.clear();
        commands_.clear();
    }
    void SendFromPort(std::span<const std::uint8_t> bytes)
    {
        if (telnet_ != nullptr)
            telnet_send(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        else
            toClient_.insert(toClient_.end(), bytes.begin(), bytes.end());
    }
    void Notify(Command command, std::optional<std::uint8_t> value = std::nullopt)
    {
        Bytes payload{static_cast<std::uint8_t>(static_cast<std::uint8_t>(command) + rfc2217::ServerReplyOffset)};
        if (value)
            payload.push_back(*value);
        telnet_subnegotiation(telnet_, rfc2217::ComPortOption, reinterpret_cast<const char*>(payload.data()),
                              payload.size());
    }

    // What came.
    const Bytes& PortData() const { return portData_; }
    const std::vector<Bytes>& Commands() const { return commands_; }
    const std::vector<Bytes>& Segments() const { return segments_; }
    const std::string& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }
    bool Closed() const { return closed_; }
    Microseconds CloseTimeout() const { return closeTimeout_; }
    std::size_t Flooded() const { return flooded_; }

private:
    std::size_t Flooding(std::span<std::uint8_t> buffer)
    {
        std::size_t count = 0;
        while (floodLeft_ >= floodUnit_.size() && count + floodUnit_.size() <= buffer.size()) {
            std::copy(floodUnit_.begin(), floodUnit_.end(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
            count += floodUnit_.size();
            floodLeft_ -= floodUnit_.size();
        }
        if (floodLeft_ < floodUnit_.size())
            floodLeft_ = 0;
        flooded_ += count;
        return count;
    }

    static void OnEvent(telnet_t*, telnet_event_t* event, void* self)
    {
        static_cast<ScriptedServer*>(self)->Handle(*event);
    }
    void Handle(const telnet_event_t& event)
    {
        switch (event.type) {
        case TELNET_EV_SEND:
            toClient_.insert(toClient_.end(), event.data.buffer, event.data.buffer + event.data.size);
            break;
        case TELNET_EV_DATA:
            portData_.insert(portData_.end(), event.data.buffer, event.data.buffer + event.data.size);
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (event.sub.telopt == rfc2217::ComPortOption && event.sub.size > 0) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(event.sub.buffer);
                commands_.emplace_back(bytes, bytes + event.sub.size);
                if (dropped_)
                    break;
                if (!script_.closesOnFirstCommand.empty()) {
                    SendFromPort(std::span(reinterpret_cast<const std::uint8_t*>(script_.closesOnFirstCommand.data()),
                                           script_.closesOnFirstCommand.size()));
                    dropped_ = true;
                    break;
                }
                Answer(commands_.back());
            }
            break;
        default:
            break;
        }
    }
    void Reply(Bytes payload)
    {
        payload[0] = static_cast<std::uint8_t>(payload[0] + rfc2217::ServerReplyOffset);
        telnet_subnegotiation(telnet_, rfc2217::ComPortOption, reinterpret_cast<const char*>(payload.data()),
                              payload.size());
    }
    void Answer(const Bytes& command)
    {
        const auto code = static_cast<Command>(command[0]);
        const bool setting = code == Command::SetBaudRate || code == Command::SetDataSize ||
                             code == Command::SetParity || code == Command::SetStopSize;
        if (setting && !script_.answersSettings)
            return;
        switch (code) {
        case Command::SetDataSize:
            Reply({command[0], script_.setsDataSize.value_or(command[1])});
            break;
        case Command::SetParity:
            Reply({command[0], script_.setsParity.value_or(command[1])});
            break;
        case Command::SetBaudRate:
            if (script_.setsBaudRate) {
                const std::uint32_t baud = *script_.setsBaudRate;
                Reply({command[0], static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                       static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)});
            } else {
                Reply(command);
            }
            break;
        case Command::SetControl: {
            const std::uint8_t value = command[1];
            const bool modemLine = value >= 7 && value <= 12;
            if ((modemLine && script_.answersModemLines) || (!modemLine && script_.answersFlowControl))
                Reply(command);
            break;
        }
        case Command::SetLineStateMask:
            if (script_.confirmsLineStateMask)
                Reply(command);
            break;
        case Command::SetModemStateMask:
            Reply(command);
            if (script_.modemState)
                Notify(Command::NotifyModemState, *script_.modemState);
            break;
        default:
            Reply(command);
            break;
        }
    }

    ServerScript script_;
    telnet_t* telnet_ = nullptr;
    std::deque<std::uint8_t> toClient_;
    Bytes portData_;
    std::vector<Bytes> commands_;
    std::vector<Bytes> segments_;
    std::size_t unacknowledged_ = 0;
    bool holdAcknowledgements_ = false;
    bool dropped_ = false;
    bool closedItsSide_ = false;
    Bytes floodUnit_;
    std::size_t floodLeft_ = 0;
    std::size_t flooded_ = 0;
    bool full_ = false;
    bool closed_ = false;
    Microseconds closeTimeout_ = -1;
    std::string host_;
    std::uint16_t port_ = 0;
};

// 4800 baud, 8N1: the UART's settings for a model 535.
const pc::LineSettings Model535Line{24, 8, pc::Parity::None, 1, false};
constexpr Microseconds CharacterTime = 2084;

Bytes Command2(Command command, std::uint8_t value)
{
    return {static_cast<std::uint8_t>(command), value};
}

constexpr const char* UnloadableReason = "the telnet library cannot be loaded (libtelnet.so.2: not installed)";

const TelnetFunctions* UnloadableTelnet(std::string& failure)
{
    failure = UnloadableReason;
    return nullptr;
}

class NetworkLineTest : public ::testing::Test {
protected:
    void Wire(const std::string& device, ServerScript script = {},
              TelnetLoader loadTelnet = platform::testing::LinkedTelnet)
    {
        auto server = std::make_unique<ScriptedServer>(std::move(script));
        server_ = server.get();
        line_ = std::make_unique<NetworkSerialLine>(device, clock_, std::move(server), loadTelnet);
    }
    // Attached as the UART attaches a line: then its modem control lines
    // (off, as the MCR is at power-on), then the speed and framing.
    bool Open(const std::string& device = "rfc2217://rack3.example:2217", ServerScript script = {})
    {
        Wire(device, std::move(script));
        if (!line_->Attach())
            return false;
        line_->SetModemControl({});
        line_->Configure(Model535Line);
        return true;
    }
    // Every byte handed to the line, and kept there for its character time.
    void Send(const Bytes& bytes)
    {
        for (const std::uint8_t byte : bytes) {
            ASSERT_TRUE(line_->Transmit(byte, clock_.Now()));
            clock_.Advance(CharacterTime);
            ASSERT_EQ(line_->Output(clock_.Now()), pc::OutputState::Drained);
        }
    }
    // Asks about the far end as the UART does, once a millisecond: the
    // answer that ended it, and how long that took.
    std::pair<pc::OutputState, Microseconds> AwaitFarEnd()
    {
        const Microseconds start = clock_.Now();
        for (;;) {
            const pc::OutputState state = line_->FarEndOutput(clock_.Now());
            if (state != pc::OutputState::Draining || clock_.Now() - start > 60'000'000)
                return {state, clock_.Now() - start};
            EXPECT_NE(line_->FarEndDeadline(), Forever);
            EXPECT_LE(clock_.Now(), line_->FarEndDeadline());
            clock_.Advance(1'000);
        }
    }
    std::size_t CountCommand(const Bytes& command) const
    {
        return static_cast<std::size_t>(std::count(server_->Commands().begin(), server_->Commands().end(), command));
    }

    VirtualClock clock_;
    ScriptedServer* server_ = nullptr;
    std::unique_ptr<NetworkSerialLine> line_;
};

TEST_F(NetworkLineTest, AUrlIsAFittedPortThatIsNotConnectedUntilUsed)
{
    Wire("rfc2217://[2001:db8::7]:4001");
    EXPECT_TRUE(line_->Exists());
    EXPECT_EQ(server_->Host(), "");
    ASSERT_TRUE(line_->Attach());
    EXPECT_EQ(server_->Host(), "2001:db8::7");
    EXPECT_EQ(server_->Port(), 4001);
    EXPECT_EQ(line_->DeviceName(), "rfc2217://[2001:db8::7]:4001");
}

TEST_F(NetworkLineTest, AMalformedUrlIsNoFittedPortAndSaysWhy)
{
    Wire("rfc2217://rack3.example");
    EXPECT_FALSE(line_->Exists());
    EXPECT_EQ(line_->FailureReason(), "no port given (rfc2217://HOST:PORT or socket://HOST:PORT)");
    EXPECT_FALSE(line_->Attach());
}

TEST_F(NetworkLineTest, WithoutTheTelnetLibraryAnRfc2217PortFailsUnconnectedWhileARawOneWorks)
{
    Wire("rfc2217://rack3.example:2217", {}, UnloadableTelnet);
    EXPECT_TRUE(line_->Exists());
    EXPECT_FALSE(line_->Attach());
    EXPECT_EQ(line_->FailureReason(), UnloadableReason);
    EXPECT_EQ(server_->Host(), "") << "connected though it could not speak telnet";

    ServerScript raw;
    raw.answer = ServerScript::Answer::Silent;
    Wire("socket://rack3.example:4001", raw, UnloadableTelnet);
    ASSERT_TRUE(line_->Attach());
    EXPECT_EQ(server_->Host(), "rack3.example");
}

struct NegotiationCase {
    const char* name;
    std::string device;
    ServerScript script;
    bool attached;
    std::string failure;
    std::vector<std::string> notices;  // by the end of the run
    Microseconds tookAtLeast;          // in the waits, virtual time
    Microseconds tookAtMost;
    bool settingsReachThePort;
};

void PrintTo(const NegotiationCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineNegotiationTest : public NetworkLineTest, public ::testing::WithParamInterface<NegotiationCase> {};

TEST_P(LineNegotiationTest, TheConnectionIsUsedAsFarAsTheServerAllowsWithinTheBound)
{
    const NegotiationCase& c = GetParam();
    const Microseconds start = clock_.Now();
    EXPECT_EQ(Open(c.device, c.script), c.attached);
    const Microseconds took = clock_.Now() - start;
    EXPECT_GE(took, c.tookAtLeast);
    EXPECT_LE(took, c.tookAtMost);
    EXPECT_EQ(line_->FailureReason(), c.failure);
    const bool speedSent = CountCommand(Bytes{0x01, 0x00, 0x00, 0x12, 0xC0}) == 1;
    EXPECT_EQ(speedSent, c.settingsReachThePort);
    if (c.attached) {
        // The bytes go through all the same, and only once the negotiation is over.
        Send(Commands535.First(2));
        EXPECT_EQ(server_->PortData(), Commands535.First(2));
    }
    EXPECT_EQ(line_->Notices(), c.notices);
}

const char* const RefusedNotice =
    "the server refused the COM-PORT-OPTION: used without it, so the speed and framing stay the server's own";
const char* const UnansweredNotice =
    "the server did not answer the COM-PORT-OPTION: used without it, so the speed and framing stay the server's own";

INSTANTIATE_TEST_SUITE_P(
    Servers, LineNegotiationTest,
    ::testing::Values(
        NegotiationCase{"Accepts", "rfc2217://h:2217", {}, true, "", {}, 0, 0, true},
        NegotiationCase{"OffersFirstAsSer2netDoes", "rfc2217://h:2217", Script([](ServerScript& s) { s.offersFirst = true; }), true, "", {}, 0, 0,
                        true},
        NegotiationCase{"Refuses", "rfc2217://h:2217", Script([](ServerScript& s) { s.answer = ServerScript::Answer::Refuses; }), true, "",
                        {RefusedNotice}, 0, 0, false},
        NegotiationCase{"AnswersOtherOptionsOnly", "rfc2217://h:2217",
                        Script([](ServerScript& s) { s.answer = ServerScript::Answer::NegotiatesOnly; }), true, "", {UnansweredNotice}, 3'000'000,
                        3'000'000, false},
        NegotiationCase{"NeverAnswers", "rfc2217://h:2217", Script([](ServerScript& s) { s.answer = ServerScript::Answer::Silent; }), false,
                        "the server did not answer the telnet negotiation", {}, 3'000'000, 3'000'000, false},
        NegotiationCase{"ClosesTheConnectionSayingWhy",  "rfc2217://h:2217",
                        Script([](ServerScript& s) { s.offersFirst = true; s.closesSaying = "Port already in use\r\n"; }),
                        false, "the connection dropped (the server said \"Port already in use\")", {}, 0, 0, false},
        NegotiationCase{"ClosesTheConnectionOnceNegotiated", "rfc2217://h:2217",
                        Script([](ServerScript& s) { s.closesOnFirstCommand = "Device open failure\r\n"; }), false,
                        "the connection dropped (the server said \"Device open failure\")", {}, 0, 0, false},
        NegotiationCase{"RefusesTheConnection", "rfc2217://h:2217", Script([](ServerScript& s) { s.connectProblem = "connection refused"; }), false,
                        "connection refused", {}, 0, 0, false},
        NegotiationCase{"RawTcp", "socket://h:7000", Script([](ServerScript& s) { s.answer = ServerScript::Answer::Silent; }), true, "",
                        {"raw TCP cannot pass on the line settings (4800 baud, 8N1): the server's port keeps its own"},
                        0, 0, false},
        // Its SET-CONTROL unanswered, a port without modem lines is used
        // after the flow-control answer behind it, with no wait.
        NegotiationCase{"LeavesSetControlUnanswered", "rfc2217://h:2217", Script([](ServerScript& s) { s.answersModemLines = false; }), true, "", {},
                        0, 0, true},
        NegotiationCase{"AnswersNoSetControlAtAll", "rfc2217://h:2217",
                        Script([](ServerScript& s) { s.answersModemLines = false; s.answersFlowControl = false; }), true, "", {}, 500'000, 500'000,
                        true},
        NegotiationCase{"RefusesBinary", "rfc2217://h:2217", Script([](ServerScript& s) { s.refusesBinary = true; }),
                        true, "",
                        {"the server refused binary transmission: used in telnet's text mode, where a server may "
                         "change the carriage returns it passes on"},
                        0, 0, true},
        // The settings unanswered, with every other command answered: the
        // flow-control answer behind them shows no answer will come.
        NegotiationCase{"LeavesTheSettingsUnanswered", "rfc2217://h:2217",
                        Script([](ServerScript& s) { s.answersSettings = false; }), true, "",
                        {"the server did not confirm the line settings (4800 baud, 8N1): used as set"}, 0, 0, true},
        NegotiationCase{"AnswersNothingAfterTheOption", "rfc2217://h:2217",
                        Script([](ServerScript& s) {
                            s.answersSettings = false;
                            s.answersModemLines = false;
                            s.answersFlowControl = false;
                        }),
                        true, "", {"the server did not confirm the line settings (4800 baud, 8N1): used as set"},
                        1'000'000, 1'000'000, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(NetworkLineTest, TheSpeedFramingAndControlLinesGoToTheServersPort)
{
    ASSERT_TRUE(Open());
    line_->SetModemControl({true, true});
    line_->SetModemControl({true, true});  // unchanged: nothing more is sent
    line_->SetModemControl({false, true});
    const std::vector<Bytes> expected{
        Command2(Command::SetModemStateMask, 0xF0),
        Command2(Command::SetLineStateMask, 0x40),
        // At power-on DTR and RTS are off; a flow-control setting follows the first time.
        Command2(Command::SetControl, 9), Command2(Command::SetControl, 12), Command2(Command::SetControl, 1),
        {0x01, 0x00, 0x00, 0x12, 0xC0}, Command2(Command::SetDataSize, 8), Command2(Command::SetParity, 1),
        Command2(Command::SetStopSize, 1),
        // A flow-control question behind the settings: once it is answered,
        // so is every setting the server will answer.
        Command2(Command::SetControl, 0),
        Command2(Command::SetControl, 8), Command2(Command::SetControl, 11),
        Command2(Command::SetControl, 9)};
    EXPECT_EQ(server_->Commands(), expected);
    // Never PURGE-DATA.
    for (const Bytes& command : server_->Commands())
        EXPECT_NE(command[0], static_cast<std::uint8_t>(Command::PurgeData));
}

TEST_F(NetworkLineTest, EachByteGoesOutAsItsOwnSendWithItsIacDoubled)
{
    ASSERT_TRUE(Open());
    server_->ForgetWhatCame();
    Send({0x48, 0xFF, 0x0D});
    EXPECT_EQ(server_->Segments(), (std::vector<Bytes>{{0x48}, {Iac, Iac}, {0x0D}}));
    EXPECT_EQ(server_->PortData(), (Bytes{0x48, 0xFF, 0x0D}));
}

TEST_F(NetworkLineTest, BytesFromThePortComeInWithTheirIacUndoubled)
{
    ASSERT_TRUE(Open());
    const Bytes fromPort{0x52, 0xFF, 0x00};
    server_->SendFromPort(fromPort);
    Bytes received;
    while (const auto byte = line_->Receive(clock_.Now())) {
        received.push_back(*byte);
        clock_.Advance(CharacterTime);
    }
    EXPECT_EQ(received, fromPort);
}

struct ModemCase {
    const char* name;
    ServerScript script;
    bool clearToSend;
};

void PrintTo(const ModemCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClearToSendTest : public NetworkLineTest, public ::testing::WithParamInterface<ModemCase> {};

TEST_P(ClearToSendTest, ComesFromTheServersModemStateWhereThePortHasModemLines)
{
    const ModemCase& c = GetParam();
    ASSERT_TRUE(Open("rfc2217://h:2217", c.script));
    clock_.Advance(1'000);
    EXPECT_EQ(line_->ModemStatus(clock_.Now()).clearToSend, c.clearToSend);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ClearToSendTest,
    ::testing::Values(ModemCase{"ReportsNoModemState", {}, true},
                      ModemCase{"ReportsClearToSend", Script([](ServerScript& s) { s.modemState = 0x30; }), true},
                      ModemCase{"ReportsClearToSendOff", Script([](ServerScript& s) { s.modemState = 0x20; }), false},
                      // ser2net serving a pseudo-terminal: SET-CONTROL unanswered, every line reported off.
                      ModemCase{"HasNoModemLinesAndReportsThemOff", Script([](ServerScript& s) { s.answersModemLines = false; s.modemState = 0x00; }),
                                true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(NetworkLineTest, AServerThatHoldsTheDataBackTakesNoByteUntilItResumes)
{
    ASSERT_TRUE(Open());
    server_->Notify(Command::FlowControlSuspend);
    EXPECT_FALSE(line_->Transmit(0x48, clock_.Now()));
    EXPECT_EQ(line_->FailureReason(), "the server is holding the data back");
    clock_.Advance(1'000);
    server_->Notify(Command::FlowControlResume);
    EXPECT_TRUE(line_->Transmit(0x48, clock_.Now()));
    EXPECT_EQ(line_->FailureReason(), "");
}

TEST_F(NetworkLineTest, AConnectionThatStopsTakingBytesRefusesThemAndThenStops)
{
    ASSERT_TRUE(Open());
    server_->StopTakingBytes(true);
    // The byte is taken into the line's own buffer once, and then it stops.
    ASSERT_TRUE(line_->Transmit(0x48, clock_.Now()));
    clock_.Advance(CharacterTime);
    EXPECT_EQ(line_->Output(clock_.Now()), pc::OutputState::Draining);
    EXPECT_FALSE(line_->Transmit(0x31, clock_.Now()));
    EXPECT_EQ(line_->FailureReason(), "the connection is not taking bytes");
    clock_.Advance(300'000);
    EXPECT_EQ(line_->Output(clock_.Now()), pc::OutputState::Lost);
}

TEST_F(NetworkLineTest, ADroppedConnectionTakesNothingMoreAndReadsAsAPulledCable)
{
    ASSERT_TRUE(Open("rfc2217://h:2217", Script([](ServerScript& s) { s.modemState = 0x30; })));
    Send({0x48});
    server_->Drop();
    clock_.Advance(1'000);
    EXPECT_EQ(line_->ModemStatus(clock_.Now()), pc::ModemStatusLines{});
    EXPECT_FALSE(line_->Transmit(0x31, clock_.Now()));
    EXPECT_EQ(line_->Output(clock_.Now()), pc::OutputState::Lost);
    EXPECT_EQ(line_->FarEndOutput(clock_.Now()), pc::OutputState::Lost);
    EXPECT_EQ(line_->FailureReason(), "the connection dropped");
    EXPECT_EQ(line_->ReadableDescriptor(), -1);
}

// When the last byte counts as out at the far end; what the server does
// is seen at the UART's next look.
struct FarEndCase {
    const char* name;
    ServerScript script;
    bool holdAcknowledgements;        // the far end's kernel never acknowledges
    void (*during)(ScriptedServer&);  // what the server does once the bytes are sent
    pc::OutputState outcome;
    Microseconds atLeast;  // after the last byte's character time
    Microseconds atMost;
    const char* failure;
};

void PrintTo(const FarEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class FarEndTest : public NetworkLineTest, public ::testing::WithParamInterface<FarEndCase> {};

TEST_P(FarEndTest, TheLastByteIsOutWhenTheServersPortHasSentIt)
{
    const FarEndCase& c = GetParam();
    ASSERT_TRUE(Open("rfc2217://h:2217", c.script));
    if (c.holdAcknowledgements)
        server_->HoldAcknowledgements();
    Send(Commands535.AfterPause());
    c.during(*server_);
    const auto [state, took] = AwaitFarEnd();
    EXPECT_EQ(state, c.outcome);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LE(took, c.atMost);
    EXPECT_EQ(line_->FailureReason(), c.failure);
}

void Nothing(ScriptedServer&) {}

INSTANTIATE_TEST_SUITE_P(
    Servers, FarEndTest,
    ::testing::Values(
        // The server's answer to a question sent behind the bytes (read at
        // the next look) shows it has them; then their time at the line
        // speed and a little for the server.
        FarEndCase{"AnswersAfterTheBytes", {}, false, Nothing, pc::OutputState::Drained, 50'000, 54'000, ""},
        FarEndCase{"AnswersThoughItsKernelHoldsTheAcknowledgementBack", {}, true, Nothing,
                   pc::OutputState::Drained, 50'000, 54'000, ""},
        FarEndCase{"AcknowledgesButAnswersNoFlowControl",
                   Script([](ServerScript& s) { s.answersFlowControl = false; }), false, Nothing,
                   pc::OutputState::Drained, 50'000, 53'000, ""},
        FarEndCase{"ReportsTheShiftRegisterEmpty", Script([](ServerScript& s) { s.confirmsLineStateMask = true; }),
                   false,
                   [](ScriptedServer& server) {
                       server.Notify(Command::NotifyLineState, 0x00);
                       server.Notify(Command::NotifyLineState, 0x60);
                   },
                   pc::OutputState::Drained, 0, 1'000, ""},
        // A server that promised reports and gives none has the bytes all the same.
        FarEndCase{"PromisesReportsButSendsNone", Script([](ServerScript& s) { s.confirmsLineStateMask = true; }),
                   false, Nothing, pc::OutputState::Drained, 1'990'000, 2'000'000, ""},
        FarEndCase{"NeverTakesTheBytes", Script([](ServerScript& s) { s.answersFlowControl = false; }), true, Nothing,
                   pc::OutputState::Lost, 1'990'000, 2'000'000, "the server did not take the bytes"},
        FarEndCase{"DropsTheConnection", {}, false, [](ScriptedServer& server) { server.Drop(); },
                   pc::OutputState::Lost, 0, 1'000, "the connection dropped"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(NetworkLineTest, TheServerIsAskedOnceAfterTheLastByteAndNotBetweenLooks)
{
    ASSERT_TRUE(Open());
    const Bytes question = Command2(Command::SetControl, 0);
    // Asked once already, behind the settings.
    const std::size_t asked = CountCommand(question);
    Send(Commands535.First(2));
    AwaitFarEnd();
    EXPECT_EQ(CountCommand(question), asked + 1);
    // Nothing new sent: nothing more to ask.
    clock_.Advance(1'000);
    EXPECT_EQ(line_->FarEndOutput(clock_.Now()), pc::OutputState::Drained);
    EXPECT_EQ(CountCommand(question), asked + 1);
    Send({Commands535.bytes[2]});
    AwaitFarEnd();
    EXPECT_EQ(CountCommand(question), asked + 2);
    EXPECT_EQ(server_->PortData(), Commands535.First(3));
}

TEST_F(NetworkLineTest, AStaleShiftRegisterReportDoesNotCountForTheLastByte)
{
    ASSERT_TRUE(Open("rfc2217://h:2217", Script([](ServerScript& s) { s.confirmsLineStateMask = true; })));
    // Empty, but never seen busy with the last byte: it tells nothing of it.
    Send({0x48});
    server_->Notify(Command::NotifyLineState, 0x60);
    clock_.Advance(100'000);
    EXPECT_EQ(line_->FarEndOutput(clock_.Now()), pc::OutputState::Draining);
    server_->Notify(Command::NotifyLineState, 0x00);
    server_->Notify(Command::NotifyLineState, 0x60);
    EXPECT_EQ(line_->FarEndOutput(clock_.Now() + 1'000), pc::OutputState::Drained);
}

TEST_F(NetworkLineTest, DetachClosesTheConnectionWithoutPurging)
{
    ASSERT_TRUE(Open());
    Send({0x48});
    line_->Detach();
    EXPECT_TRUE(server_->Closed());
    for (const Bytes& command : server_->Commands())
        EXPECT_NE(command[0], static_cast<std::uint8_t>(Command::PurgeData));
}

// --- Servers that misbehave -----------------------------------------------------

struct SettingsCase {
    const char* name;
    ServerScript script;
    const char* failure;
};

void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerSettingsTest : public NetworkLineTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ServerSettingsTest, NoByteGoesOutAtOtherSettingsThanAsked)
{
    const SettingsCase& c = GetParam();
    ASSERT_TRUE(Open("rfc2217://h:2217", c.script));
    for (int look = 0; look < 3; ++look) {
        EXPECT_FALSE(line_->Transmit(0x48, clock_.Now()));
        clock_.Advance(1'000);
    }
    EXPECT_EQ(line_->FailureReason(), c.failure);
    EXPECT_TRUE(server_->PortData().empty());
    EXPECT_TRUE(line_->Notices().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerSettingsTest,
    ::testing::Values(SettingsCase{"AnotherSpeed", Script([](ServerScript& s) { s.setsBaudRate = 9600; }),
                                   "the server set its port to 9600 baud instead of 4800 baud"},
                      SettingsCase{"SevenBitsEvenParity",
                                   Script([](ServerScript& s) {
                                       s.setsDataSize = 7;
                                       s.setsParity = rfc2217::ParityValue::Even;
                                   }),
                                   "the server set its port to 7 data bits and even parity instead of 8 data bits "
                                   "and no parity"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// What one look at the connection takes in, and what waits to go out, are
// bounded whatever the server sends.
TEST_F(NetworkLineTest, ALookTakesInNoMoreThanItsShareOfAFlood)
{
    ASSERT_TRUE(Open());
    constexpr std::size_t Share = 64 * 1024;
    server_->Flood({Iac, 0xF1}, 16u << 20);  // IAC NOP
    line_->ModemStatus(clock_.Now());
    EXPECT_LE(server_->Flooded(), Share);
    // The next look comes on time, not whenever the descriptor would wake.
    EXPECT_EQ(line_->ReadableDescriptor(), -1);
    EXPECT_EQ(line_->NextReceiveTime(), clock_.Now() + 1'000);
    clock_.Advance(1'000);
    line_->ModemStatus(clock_.Now());
    EXPECT_LE(server_->Flooded(), 2 * Share);
    Send({0x48});
    EXPECT_EQ(server_->PortData(), Bytes{0x48});
}

TEST_F(NetworkLineTest, AServerThatReadsNothingIsReadNoFurtherThanItsAnswersCanWait)
{
    ASSERT_TRUE(Open());
    server_->StopTakingBytes(true);
    server_->Flood({Iac, 0xFB, 99}, 1u << 20);  // IAC WILL 99, each answered IAC DONT 99
    for (int look = 0; look < 100; ++look) {
        line_->ModemStatus(clock_.Now());
        clock_.Advance(1'000);
    }
    // The answers to at most one look beyond the limit.
    EXPECT_LE(server_->Flooded(), 4096u + 4096u);
    EXPECT_FALSE(line_->Transmit(0x48, clock_.Now()));
    EXPECT_EQ(line_->FailureReason(), "the connection is not taking bytes");
    EXPECT_EQ(line_->ReadableDescriptor(), -1);
}

struct HalfCloseCase {
    const char* name;
    std::string device;
    ServerScript script;
    bool takesBytes;
    const char* failure;
};

void PrintTo(const HalfCloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class HalfCloseTest : public NetworkLineTest, public ::testing::WithParamInterface<HalfCloseCase> {};

// A raw port's server may close its side and read on; a telnet server
// that does can no longer answer, and is gone.
TEST_P(HalfCloseTest, AServerThatClosesItsSide)
{
    const HalfCloseCase& c = GetParam();
    ASSERT_TRUE(Open(c.device, c.script));
    server_->CloseItsSide();
    clock_.Advance(1'000);
    EXPECT_EQ(line_->ModemStatus(clock_.Now()).clearToSend, c.takesBytes);
    EXPECT_EQ(line_->Transmit(0x48, clock_.Now()), c.takesBytes);
    if (c.takesBytes) {
        clock_.Advance(CharacterTime);
        EXPECT_EQ(line_->Output(clock_.Now()), pc::OutputState::Drained);
        EXPECT_EQ(AwaitFarEnd().first, pc::OutputState::Drained);
        EXPECT_EQ(server_->PortData(), Bytes{0x48});
    }
    EXPECT_EQ(line_->FailureReason(), c.failure);
    // Nothing more comes: the descriptor would only wake every wait at once.
    EXPECT_EQ(line_->ReadableDescriptor(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HalfCloseTest,
    ::testing::Values(HalfCloseCase{"RawTcp", "socket://h:7000",
                                    Script([](ServerScript& s) { s.answer = ServerScript::Answer::Silent; }), true, ""},
                      HalfCloseCase{"Telnet", "rfc2217://h:2217", {}, false, "the connection dropped"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The end of a run keeps to one bound, the bytes' time plus 2 s: the wait
// for the far end, and then the close's wait for the server to close its side.
struct EndCase {
    const char* name;
    ServerScript script;
    bool breakFirst;
    Microseconds closeWait;  // what the close may wait for the server
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class EndBoundTest : public NetworkLineTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndBoundTest, TheCloseKeepsToTheBoundOfTheEnd)
{
    const EndCase& c = GetParam();
    ASSERT_TRUE(Open("rfc2217://h:2217", c.script));
    Send({0x48, 0x30, 0x0D});
    ASSERT_EQ(AwaitFarEnd().first, pc::OutputState::Drained);
    if (c.breakFirst)
        RequestBreak();
    line_->Detach();
    ClearBreak();
    ASSERT_TRUE(server_->Closed());
    EXPECT_EQ(server_->CloseTimeout(), c.closeWait);
    EXPECT_LE(clock_.Now() + server_->CloseTimeout(), line_->FarEndDeadline());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, EndBoundTest,
    ::testing::Values(EndCase{"TheBytesConfirmedAtOnce", {}, false, 1'000'000},
                      // Out only at the bound: nothing is left for the close.
                      EndCase{"ReportsPromisedButNeverSent",
                              Script([](ServerScript& s) { s.confirmsLineStateMask = true; }), false, 0},
                      EndCase{"ABreak", {}, true, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace platform::network

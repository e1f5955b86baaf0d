// The bytes on the wire, against the sequences RFC 2217 and telnet define:
// what the client sends through the telnet layer, and what it reads back.

#include "platform/host/network/com_port_option.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/network/telnet_link.h"
#include "testing/linked_telnet.h"

namespace platform::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
using rfc2217::Command;
using rfc2217::Control;
using rfc2217::Payload;

// Data from successive calls is run together, so a test compares the byte stream and not how the
// link cuts it up. COM-PORT payloads are kept one entry per call, so a test can also count them.
// Both are copies, so the checks don't depend on a span outliving its callback.
class RecordingListener final : public TelnetLink::Listener {
public:
    void OnData(std::span<const std::uint8_t> bytes) override { data.insert(data.end(), bytes.begin(), bytes.end()); }
    void OnComPortMessage(std::span<const std::uint8_t> payload) override
    {
        messages.emplace_back(payload.begin(), payload.end());
    }
    Bytes data;
    std::vector<Bytes> messages;
};

class TelnetWireTest : public ::testing::Test {
protected:
    // Start() runs before each test body, so the opening offers already wait in `wire`. A test
    // that checks later output calls Sent() first to discard them.
    TelnetWireTest() { link.Start(); }
    // What the link sent since the last look.
    Bytes Sent()
    {
        Bytes sent;
        // Swapping empties `wire` but keeps the object itself, which the link was given at
        // construction and goes on writing to.
        sent.swap(wire);
        return sent;
    }

    // The order matters: the link is built from `listener` and `wire`, so it is declared after
    // them, and is destroyed before them.
    RecordingListener listener;
    Bytes wire;
    TelnetLink link{platform::testing::LinkedTelnetFunctions, listener, wire};
};

TEST_F(TelnetWireTest, OffersTheComPortOptionAndBinaryBothWays)
{
    // Three offers of three bytes: IAC WILL 44 (FF FB 2C), IAC WILL BINARY (FF FB 00) and IAC DO
    // BINARY (FF FD 00). Telnet settles each direction of binary separately, hence both WILL and
    // DO.
    EXPECT_EQ(Sent(), (Bytes{0xFF, 0xFB, 0x2C, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x00}));
    EXPECT_EQ(link.ComPortOption(), TelnetLink::OptionState::Asked);
}

// `payload` is the command before the telnet layer, `wire` the complete subnegotiation that must
// come out of it.
struct CommandCase {
    const char* name;
    Payload payload;
    Bytes wire;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in this namespace. A
// failure then shows the case's name and not a dump of its bytes.
void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface and not TestWithParam: the fixture already derives from ::testing::Test, and
// a second Test base would make the class ambiguous.
class ComPortCommandTest : public TelnetWireTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ComPortCommandTest, GoesOutAsTheRfcFramesIt)
{
    Sent();
    // The option is still Asked here and the command goes out all the same. Waiting for the
    // server's acceptance is therefore the caller's part, as NetworkSerialLine::NegotiateComPort
    // does.
    link.SendComPortCommand(GetParam().payload);
    EXPECT_EQ(Sent(), GetParam().wire);
}

// Each expected sequence is FF FA 2C, the command code, the value, FF F0. For 4800, which is
// 0x12C0, the code 01 is followed by 00 00 12 C0, high byte first. The names returned by the
// lambda become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rfc2217, ComPortCommandTest,
    ::testing::Values(
        CommandCase{"SetBaudRate4800", Payload::BaudRate(4800),
                    {0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x12, 0xC0, 0xFF, 0xF0}},
        CommandCase{"SetBaudRate1200", Payload::BaudRate(1200),
                    {0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x04, 0xB0, 0xFF, 0xF0}},
        // A value byte of 255 is doubled inside the subnegotiation.
        CommandCase{"SetBaudRateWithAnIacByte", Payload::BaudRate(0x0001C2FF),
                    {0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x01, 0xC2, 0xFF, 0xFF, 0xFF, 0xF0}},
        CommandCase{"SetDataSize8", Payload::Byte(Command::SetDataSize, 8), {0xFF, 0xFA, 0x2C, 0x02, 0x08, 0xFF, 0xF0}},
        CommandCase{"SetParityNone", Payload::Byte(Command::SetParity, rfc2217::ParityValue::None),
                    {0xFF, 0xFA, 0x2C, 0x03, 0x01, 0xFF, 0xF0}},
        CommandCase{"SetStopSizeOne", Payload::Byte(Command::SetStopSize, rfc2217::StopSizeValue::One),
                    {0xFF, 0xFA, 0x2C, 0x04, 0x01, 0xFF, 0xF0}},
        CommandCase{"SetControlNoFlowControl", Payload::SetControl(Control::NoFlowControl),
                    {0xFF, 0xFA, 0x2C, 0x05, 0x01, 0xFF, 0xF0}},
        CommandCase{"SetControlDtrOn", Payload::SetControl(Control::SetDtrOn), {0xFF, 0xFA, 0x2C, 0x05, 0x08, 0xFF, 0xF0}},
        CommandCase{"SetControlDtrOff", Payload::SetControl(Control::SetDtrOff),
                    {0xFF, 0xFA, 0x2C, 0x05, 0x09, 0xFF, 0xF0}},
        CommandCase{"SetControlRtsOn", Payload::SetControl(Control::SetRtsOn), {0xFF, 0xFA, 0x2C, 0x05, 0x0B, 0xFF, 0xF0}},
        CommandCase{"SetControlRtsOff", Payload::SetControl(Control::SetRtsOff),
                    {0xFF, 0xFA, 0x2C, 0x05, 0x0C, 0xFF, 0xF0}},
        CommandCase{"SetControlBreakOn", Payload::SetControl(Control::SetBreakOn),
                    {0xFF, 0xFA, 0x2C, 0x05, 0x05, 0xFF, 0xF0}},
        CommandCase{"SetLineStateMaskShiftRegister",
                    Payload::Byte(Command::SetLineStateMask, rfc2217::LineStateBit::TransferShiftEmpty),
                    {0xFF, 0xFA, 0x2C, 0x0A, 0x40, 0xFF, 0xF0}},
        CommandCase{"SetModemStateMaskLines", Payload::Byte(Command::SetModemStateMask, rfc2217::ModemStateBit::Lines),
                    {0xFF, 0xFA, 0x2C, 0x0B, 0xF0, 0xFF, 0xF0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct FramingCase {
    pc::LineSettings settings;
    std::uint8_t dataSize;
    std::uint8_t parity;
    std::uint8_t stopSize;
};

class FramingValueTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingValueTest, TheUartsFramingMapsToTheOptionsValues)
{
    const FramingCase& c = GetParam();
    EXPECT_EQ(rfc2217::DataSizeValue(c.settings), c.dataSize);
    EXPECT_EQ(rfc2217::ParityValueOf(c.settings.parity), c.parity);
    EXPECT_EQ(rfc2217::StopSizeValueOf(c.settings), c.stopSize);
}

// The option counts parity from 1 (none, odd, even, mark, space). The stop size depends on two
// settings together: two stop bits give 2 with seven data bits but 3 with five, which is why
// StopSizeValueOf takes the whole settings and ParityValueOf only the parity.
INSTANTIATE_TEST_SUITE_P(
    Framings, FramingValueTest,
    ::testing::Values(FramingCase{{24, 8, pc::Parity::None, 1, false}, 8, 1, 1},
                      FramingCase{{96, 7, pc::Parity::Even, 2, false}, 7, 3, 2},
                      FramingCase{{96, 7, pc::Parity::Odd, 1, false}, 7, 2, 1},
                      FramingCase{{96, 8, pc::Parity::Mark, 1, false}, 8, 4, 1},
                      FramingCase{{96, 6, pc::Parity::Space, 1, false}, 6, 5, 1},
                      // The 8250's second stop bit is one and a half with five-bit words.
                      FramingCase{{96, 5, pc::Parity::None, 2, false}, 5, 1, 3}));

TEST_F(TelnetWireTest, DataGoesOutWithEachIacDoubledAndComesInUndoubled)
{
    Sent();
    const Bytes data{0x48, 0xFF, 0x0D};
    link.SendData(data);
    EXPECT_EQ(Sent(), (Bytes{0x48, 0xFF, 0xFF, 0x0D}));
    // The 00 after the carriage return must survive: telnet's text mode would treat CR NUL as a
    // lone CR, but serial data has to arrive unchanged. Outgoing 0D likewise gets nothing added
    // above.
    const Bytes incoming{0x52, 0xFF, 0xFF, 0x0D, 0x00, 0x0A};
    link.Receive(incoming);
    EXPECT_EQ(listener.data, (Bytes{0x52, 0xFF, 0x0D, 0x00, 0x0A}));
}

// A case follows one message through two stages: the link turns `wire` into `payload`, unframed
// and with IACs undoubled, and ReadServerMessage turns that into `message`. An empty `message`
// still expects the payload to reach the listener.
struct ReplyCase {
    const char* name;
    Bytes wire;  // what the server sends
    Bytes payload;
    std::optional<rfc2217::ServerMessage> message;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerReplyTest : public TelnetWireTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ServerReplyTest, IsReadAsTheServersAnswerOrNotification)
{
    const ReplyCase& c = GetParam();
    link.Receive(c.wire);
    // Fatal, because the lines below index the first message.
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0], c.payload);
    const auto message = rfc2217::ReadServerMessage(listener.messages[0]);
    // Also fatal: once both sides agree, testing `message` alone is enough to dereference both.
    ASSERT_EQ(message.has_value(), c.message.has_value());
    if (message) {
        EXPECT_EQ(message->command, c.message->command);
        EXPECT_EQ(message->value, c.message->value);
    }
    // None of the subnegotiation may leak into the serial data.
    EXPECT_TRUE(listener.data.empty());
}

// The reply code is the command's plus 100: 0x65 is 101, so SetBaudRate, and 00 00 12 C0 reads as
// 4800. Suspend and resume (0x6C, 0x6D) carry no value and read as 0. The cut-off speed has two
// value bytes where four are needed.
INSTANTIATE_TEST_SUITE_P(
    Rfc2217, ServerReplyTest,
    ::testing::Values(
        ReplyCase{"BaudRate4800", {0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x12, 0xC0, 0xFF, 0xF0},
                  {0x65, 0x00, 0x00, 0x12, 0xC0}, rfc2217::ServerMessage{Command::SetBaudRate, 4800}},
        ReplyCase{"BaudRateWithAnIacByte", {0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xF0},
                  {0x65, 0x00, 0x00, 0x00, 0xFF}, rfc2217::ServerMessage{Command::SetBaudRate, 255}},
        ReplyCase{"DataSize", {0xFF, 0xFA, 0x2C, 0x66, 0x08, 0xFF, 0xF0}, {0x66, 0x08},
                  rfc2217::ServerMessage{Command::SetDataSize, 8}},
        ReplyCase{"ControlNoFlowControl", {0xFF, 0xFA, 0x2C, 0x69, 0x01, 0xFF, 0xF0}, {0x69, 0x01},
                  rfc2217::ServerMessage{Command::SetControl, 1}},
        ReplyCase{"NotifyLineStateShiftRegisterEmpty", {0xFF, 0xFA, 0x2C, 0x6A, 0x60, 0xFF, 0xF0}, {0x6A, 0x60},
                  rfc2217::ServerMessage{Command::NotifyLineState, 0x60}},
        ReplyCase{"NotifyModemStateClearToSend", {0xFF, 0xFA, 0x2C, 0x6B, 0x30, 0xFF, 0xF0}, {0x6B, 0x30},
                  rfc2217::ServerMessage{Command::NotifyModemState, 0x30}},
        ReplyCase{"FlowControlSuspend", {0xFF, 0xFA, 0x2C, 0x6C, 0xFF, 0xF0}, {0x6C},
                  rfc2217::ServerMessage{Command::FlowControlSuspend, 0}},
        ReplyCase{"FlowControlResume", {0xFF, 0xFA, 0x2C, 0x6D, 0xFF, 0xF0}, {0x6D},
                  rfc2217::ServerMessage{Command::FlowControlResume, 0}},
        ReplyCase{"LineStateMask", {0xFF, 0xFA, 0x2C, 0x6E, 0x40, 0xFF, 0xF0}, {0x6E, 0x40},
                  rfc2217::ServerMessage{Command::SetLineStateMask, 0x40}},
        // A client's command, a cut-off reply and a signature mean nothing to the client.
        ReplyCase{"ClientCommandEchoed", {0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x12, 0xC0, 0xFF, 0xF0},
                  {0x01, 0x00, 0x00, 0x12, 0xC0}, std::nullopt},
        ReplyCase{"BaudRateCutShort", {0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x12, 0xFF, 0xF0}, {0x65, 0x00, 0x12},
                  std::nullopt},
        ReplyCase{"Signature", {0xFF, 0xFA, 0x2C, 0x64, 0x73, 0x32, 0x6E, 0xFF, 0xF0}, {0x64, 0x73, 0x32, 0x6E},
                  std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct NegotiationCase {
    const char* name;
    Bytes fromServer;
    TelnetLink::OptionState comPort;
    Bytes answer;  // what the client says back
};

void PrintTo(const NegotiationCase& c, std::ostream* out)
{
    *out << c.name;
}

class NegotiationTest : public TelnetWireTest, public ::testing::WithParamInterface<NegotiationCase> {};

TEST_P(NegotiationTest, TheServersAnswerDecidesTheComPortOption)
{
    const NegotiationCase& c = GetParam();
    // Drops the opening offers, so that `answer` holds only the reaction to the server.
    Sent();
    link.Receive(c.fromServer);
    EXPECT_EQ(link.ComPortOption(), c.comPort);
    EXPECT_EQ(Sent(), c.answer);
    // True even when the server spoke only of other options. NegotiateComPort relies on this to
    // tell a telnet server that ignores the COM-PORT-OPTION, which it still uses, from one that
    // says nothing of telnet, which it rejects.
    EXPECT_TRUE(link.ServerNegotiated());
}

// Replies to the client's own offers get no answer, since acknowledging an acknowledgement could
// go round for ever. In ser2net's opening, WILL 3 and DO 3 are new and are agreed to with DO 3 and
// WILL 3, and WILL 1 is turned down with DONT 1. DONT 1 asks for what already holds, and DO 0,
// WILL 0 and DO 44 settle earlier offers, so all four pass in silence.
INSTANTIATE_TEST_SUITE_P(
    Answers, NegotiationTest,
    ::testing::Values(
        NegotiationCase{"Accepted", {0xFF, 0xFD, 0x2C}, TelnetLink::OptionState::Accepted, {}},
        NegotiationCase{"Refused", {0xFF, 0xFE, 0x2C}, TelnetLink::OptionState::Refused, {}},
        // ser2net's opening: its own offers cross the client's, and echo is refused.
        NegotiationCase{"Ser2netsOpening",
                        {0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x01, 0xFF, 0xFE, 0x01, 0xFF, 0xFD, 0x00,
                         0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x2C},
                        TelnetLink::OptionState::Accepted,
                        {0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x03, 0xFF, 0xFE, 0x01}},
        NegotiationCase{"OtherOptionsOnly", {0xFF, 0xFB, 0x03}, TelnetLink::OptionState::Asked, {0xFF, 0xFD, 0x03}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace platform::network

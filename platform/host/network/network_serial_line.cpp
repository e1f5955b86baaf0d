#include "platform/host/network/network_serial_line.h"

#include <algorithm>
#include <cctype>

#include "platform/runtime/break_request.h"

namespace platform::network {
namespace {

using rfc2217::Command;
using rfc2217::Control;
using rfc2217::Payload;

// Connecting, the name lookup included, may take this long: a few seconds,
// as a terminal program allows. The telnet negotiation and the answers to
// SET-CONTROL follow within bounds of their own.
constexpr Microseconds ConnectLimit = 5'000'000;
constexpr Microseconds NegotiationLimit = 3'000'000;
// A server whose port has no modem lines (ser2net serving a pseudo-terminal)
// leaves SET-CONTROL for DTR and RTS unanswered; it is used all the same
// after this long at most, though most servers make the wait much shorter
// by answering the flow-control setting sent behind them.
constexpr Microseconds ControlReplyLimit = 500'000;
// The server answers the speed and framing with what its port now runs at;
// no byte goes out before those answers, or this long after they were asked.
constexpr Microseconds SettingsReplyLimit = 500'000;
// How soon to look at the connection again after finding nothing new.
constexpr Microseconds PumpInterval = 50;
// What one look takes in from the connection at most, data and telnet
// commands alike: a server that never stops sending cannot hold a look, so
// every wait sees its deadline and a break between looks. A look that stops
// there is followed by the next this much later, not at once: the
// descriptor of a flooded connection is always readable, and each wake of
// the bus would count as one of the driver's reads in a wait for the
// transmitter. So a flood is read at 64 MB/s, well ahead of what the
// system's buffers can hold in front of the server's answer.
constexpr std::size_t LookLimit = 64 * 1024;
constexpr Microseconds FloodLookInterval = 1'000;
// What may wait to go to the server: while this much waits, nothing more
// is read from it, so its answers (libtelnet's to each option it offers)
// cannot pile up when it does not read them.
constexpr std::size_t OutgoingLimit = 4096;
// A byte the connection has not taken this long after its character time
// never will be: the connection has stopped.
constexpr Microseconds OutputSlack = 250'000;
// The server's own time to pass on the last byte, once it has them all.
constexpr Microseconds FarEndSlack = 50'000;
// Where the host cannot tell what the server has acknowledged, the bytes
// are given this long beyond their time at the line speed.
constexpr Microseconds UnconfirmedFarEndSlack = 250'000;
// The far end has this long beyond the bytes' time at the line speed to
// report them out; what it has not even acknowledged by then is lost. The
// whole end keeps to it: the wait for the connection to take what is left,
// and for the server to close its side, too.
constexpr Microseconds FarEndLimit = 2'000'000;
// At the end, for what the connection has not taken yet, and for the server
// to close its side; within the end's bound once a byte was sent.
constexpr Microseconds FlushLimit = 250'000;
constexpr Microseconds CloseLimit = 1'000'000;
// A wait for the connection to take bytes looks again this often.
constexpr Microseconds SendRetry = 10'000;
// Of what a server said before it closed the connection, this much is told.
constexpr std::size_t MaxServerWords = 80;

constexpr const char* DroppedReason = "the connection dropped";
constexpr const char* NotTakingReason = "the connection is not taking bytes";
constexpr const char* HeldReason = "the server is holding the data back";
constexpr const char* NotAcknowledgedReason = "the server did not take the bytes";
constexpr const char* SilentReason = "the server did not answer the telnet negotiation";
constexpr const char* InterruptedReason = "interrupted";
constexpr const char* RefusedNotice =
    "the server refused the COM-PORT-OPTION: used without it, so the speed and framing stay the server's own";
constexpr const char* UnansweredNotice =
    "the server did not answer the COM-PORT-OPTION: used without it, so the speed and framing stay the server's own";
constexpr const char* BinaryRefusedNotice =
    "the server refused binary transmission: used in telnet's text mode, where a server may change the carriage "
    "returns it passes on";

bool IsFlowControlValue(std::uint8_t value)
{
    // The outbound (0 to 3, 17, 19) and inbound (13 to 16, 18) settings.
    return value <= 3 || (value >= 13 && value <= 19);
}

bool IsModemLineValue(std::uint8_t value)
{
    return value == static_cast<std::uint8_t>(Control::SetDtrOn) ||
           value == static_cast<std::uint8_t>(Control::SetDtrOff) ||
           value == static_cast<std::uint8_t>(Control::SetRtsOn) ||
           value == static_cast<std::uint8_t>(Control::SetRtsOff);
}

std::string DescribeSetting(Command command, std::uint32_t value)
{
    switch (command) {
    case Command::SetBaudRate:
        return std::to_string(value) + " baud";
    case Command::SetDataSize:
        return std::to_string(value) + " data bits";
    case Command::SetParity: {
        static constexpr const char* Names[] = {"no parity", "odd parity", "even parity", "mark parity",
                                                "space parity"};
        return value >= 1 && value <= 5 ? Names[value - 1] : "parity " + std::to_string(value);
    }
    case Command::SetStopSize:
        return value == rfc2217::StopSizeValue::OneAndAHalf ? "1.5 stop bits"
                                                              : std::to_string(value) + (value == 1 ? " stop bit" : " stop bits");
    default:
        return std::to_string(value);
    }
}

std::string DescribeFraming(const pc::LineSettings& settings)
{
    static constexpr char Parities[] = {'N', 'O', 'E', 'M', 'S'};
    return std::to_string(settings.Baud()) + " baud, " + std::to_string(settings.dataBits) +
           Parities[static_cast<std::size_t>(settings.parity)] + std::to_string(settings.stopBits);
}

std::string JoinedWithAnd(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : " and ") + part;
    return joined;
}

}  // namespace

NetworkSerialLine::NetworkSerialLine(std::string device, Clock& clock, std::unique_ptr<Socket> socket,
                                     TelnetLoader loadTelnet)
    : device_(std::move(device)), url_(ReadDeviceUrl(device_)), clock_(clock), socket_(std::move(socket)),
      loadTelnet_(loadTelnet)
{
}

NetworkSerialLine::~NetworkSerialLine()
{
    Detach();
}

bool NetworkSerialLine::Fail(const std::string& reason)
{
    failure_ = reason;
    if (connected_)
        socket_->Close(0);
    connected_ = false;
    return false;
}

void NetworkSerialLine::NoteDropped()
{
    // Nothing more goes out or comes in; what the far end had not sent is lost.
    dropped_ = true;
    failure_ = DroppedReason;
    // A server that ends the connection before the first byte often says
    // why first, as text ("Port already in use", "Device open failure"),
    // which may still wait to be read when a send found the connection gone.
    if (!anyByteSent_) {
        ReadWhatCame();
        std::string said;
        for (std::size_t index = 0; index < receivedCount_ && said.size() < MaxServerWords; ++index) {
            const auto c = static_cast<char>(received_[(receivedStart_ + index) % received_.size()]);
            if (c == '\r' || c == '\n')
                said += ' ';
            else if (std::isprint(static_cast<unsigned char>(c)) != 0)
                said += c;
        }
        while (!said.empty() && said.back() == ' ')
            said.pop_back();
        if (!said.empty())
            failure_ += " (the server said \"" + said + "\")";
    }
}

bool NetworkSerialLine::Exists()
{
    if (url_.url)
        return true;
    failure_ = url_.problem;
    return false;
}

bool NetworkSerialLine::Attach()
{
    if (!url_.url)
        return Fail(url_.problem);
    // Before the connection: a run that cannot speak telnet makes none.
    const TelnetFunctions* telnet = nullptr;
    if (url_.url->scheme != UrlScheme::RawSocket) {
        std::string reason;
        telnet = loadTelnet_(reason);
        if (telnet == nullptr)
            return Fail(reason);
    }
    const std::string problem = socket_->Connect(url_.url->host, url_.url->port, ConnectLimit);
    if (!problem.empty())
        return Fail(problem);
    connected_ = true;
    dropped_ = false;
    failure_.clear();
    if (url_.url->scheme == UrlScheme::RawSocket) {
        framing_ = Framing::Raw;
        return true;
    }
    framing_ = Framing::Telnet;
    telnet_ = std::make_unique<TelnetLink>(*telnet, static_cast<TelnetLink::Listener&>(*this), outgoing_);
    return NegotiateComPort();
}

bool NetworkSerialLine::NegotiateComPort()
{
    telnet_->Start();
    const bool decided = Await([this] { return telnet_->ComPortOption() != TelnetLink::OptionState::Asked; },
                               clock_.Now() + NegotiationLimit);
    if (dropped_)
        return Fail(failure_);
    if (!telnet_->ProtocolError().empty())
        return Fail("telnet protocol error: " + telnet_->ProtocolError());
    if (!decided) {
        if (BreakRequested())
            return Fail(InterruptedReason);
        // A server that says nothing of telnet at all is no telnet server
        // (a raw TCP port, perhaps): it would take the commands for data.
        if (!telnet_->ServerNegotiated())
            return Fail(SilentReason);
        notices_.emplace_back(UnansweredNotice);
        return true;
    }
    if (telnet_->ComPortOption() == TelnetLink::OptionState::Refused) {
        notices_.emplace_back(RefusedNotice);
        return true;
    }
    framing_ = Framing::ComPort;
    SendCommand(Payload::Byte(Command::SetModemStateMask, rfc2217::ModemStateBit::Lines));
    // Only the shift register: ser2net, told to report every line state
    // bit, loses data written while it takes that in.
    SendCommand(Payload::Byte(Command::SetLineStateMask, rfc2217::LineStateBit::TransferShiftEmpty));
    // DTR and RTS off, as a UART's modem control register starts, with a
    // flow-control setting behind them; a server answers commands in order.
    // An answer to DTR or RTS shows the port has modem lines, so that its
    // modem state means something; the flow-control answer alone, that it
    // has none. Waiting for it also shows the server serves its port: one
    // that cannot open it closes the connection instead. A server that
    // answers neither is used after the bound all the same.
    SendControl(Control::SetDtrOff);
    SendControl(Control::SetRtsOff);
    controlSent_ = pc::ModemControlLines{};
    SendFlowControlCommand(Control::NoFlowControl);
    FlushOutgoing();
    const bool answered =
        Await([this] { return modemLines_ != ModemLines::Unknown; }, clock_.Now() + ControlReplyLimit);
    if (!Usable())
        return Fail(failure_);
    if (!answered)
        modemLines_ = ModemLines::Absent;
    return true;
}

template <typename Done>
bool NetworkSerialLine::Await(Done done, Microseconds deadline)
{
    for (;;) {
        Pump();
        if (done())
            return true;
        // A break ends every wait, also the end's, where it no longer halts.
        if (!Usable() || BreakRequested())
            return false;
        const Microseconds now = clock_.Now();
        if (now >= deadline)
            return false;
        // Readable only tells of bytes that arrive, and is watched only while
        // they would be taken in: with the buffer full, or answers waiting
        // for a server that does not read, the wait is for the deadline.
        // Bytes still to go, and a flood, are looked after now and then.
        const int fd = ReadableDescriptor();
        const Microseconds again = !outgoing_.empty() ? now + SendRetry
                                   : lookFull_        ? now + FloodLookInterval
                                                      : deadline;
        clock_.WaitUntil(std::min(deadline, again), std::span<const int>(&fd, fd >= 0 ? 1 : 0));
    }
}

void NetworkSerialLine::Pump(std::optional<Microseconds> now)
{
    if (!Usable())
        return;
    if (now) {
        if (*now - lastPump_ < PumpInterval)
            return;
        lastPump_ = *now;
    }
    FlushOutgoing();
    if (Usable() && !ReadWhatCame())
        NoteDropped();
    // The telnet layer may have answered the server.
    FlushOutgoing();
}

bool NetworkSerialLine::ReadWhatCame()
{
    std::array<std::uint8_t, 512> buffer{};
    lookFull_ = false;
    for (std::size_t taken = 0; taken < LookLimit;) {
        // No more than the receive buffer has room for, even as data, and
        // nothing while the server leaves what waits for it untaken.
        const std::size_t room = std::min(buffer.size(), received_.size() - receivedCount_);
        if (room == 0 || outgoing_.size() >= OutgoingLimit)
            return true;
        const std::optional<std::size_t> count = socket_->Receive(std::span(buffer.data(), room));
        if (!count)
            return false;
        if (*count == 0) {
            if (!socket_->FarEndClosed())
                return true;
            // A raw port's server that closes its side may still read: the
            // bytes can still be sent. A telnet server that does can no
            // longer answer: the connection is gone.
            farEndClosed_ = true;
            return framing_ == Framing::Raw;
        }
        taken += *count;
        const std::span<const std::uint8_t> bytes(buffer.data(), *count);
        if (telnet_)
            telnet_->Receive(bytes);
        else
            OnData(bytes);
    }
    lookFull_ = true;
    lookedAt_ = clock_.Now();
    return true;
}

bool NetworkSerialLine::TakesInMore() const
{
    return Usable() && !farEndClosed_ && receivedCount_ < received_.size() && outgoing_.size() < OutgoingLimit;
}

bool NetworkSerialLine::FlushOutgoing()
{
    if (outgoing_.empty())
        return true;
    if (!Usable())
        return false;
    const std::optional<std::size_t> sent = socket_->Send(outgoing_);
    if (!sent) {
        NoteDropped();
        return false;
    }
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(*sent));
    return outgoing_.empty();
}

void NetworkSerialLine::SendCommand(const Payload& payload)
{
    telnet_->SendComPortCommand(payload);
}

void NetworkSerialLine::SendControl(Control control)
{
    SendCommand(Payload::SetControl(control));
}

void NetworkSerialLine::SendFlowControlCommand(Control control)
{
    SendControl(control);
    ++flowCommandsSent_;
}

void NetworkSerialLine::ExpectReply(Command command, std::uint32_t value)
{
    std::erase_if(awaited_, [command](const AwaitedReply& reply) { return reply.command == command; });
    awaited_.push_back(AwaitedReply{command, value});
}

Microseconds NetworkSerialLine::CharacterTime() const
{
    return characterTime_ > 0 && characterTime_ != Forever ? characterTime_ : pc::SlowestCharacterTime;
}

void NetworkSerialLine::OnData(std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes) {
        if (receivedCount_ == received_.size())
            return;  // cannot happen: no more is read than there is room for
        received_[(receivedStart_ + receivedCount_) % received_.size()] = byte;
        ++receivedCount_;
    }
}

void NetworkSerialLine::OnComPortMessage(std::span<const std::uint8_t> payload)
{
    const std::optional<rfc2217::ServerMessage> message = rfc2217::ReadServerMessage(payload);
    if (!message)
        return;
    const auto value = static_cast<std::uint8_t>(message->value);
    switch (message->command) {
    case Command::SetControl:
        // An answer to DTR or RTS shows the port has those lines; one to
        // the flow-control setting sent behind them, with none before it,
        // that it has not.
        if (IsModemLineValue(value)) {
            modemLines_ = ModemLines::Present;
        } else if (IsFlowControlValue(value)) {
            if (modemLines_ == ModemLines::Unknown)
                modemLines_ = ModemLines::Absent;
            answersFlowControl_ = true;
            ++flowAnswers_;
        }
        break;
    case Command::NotifyModemState:
        modemState_ = value;
        break;
    case Command::SetLineStateMask:
        lineStateReports_ = (value & rfc2217::LineStateBit::TransferShiftEmpty) != 0;
        break;
    case Command::NotifyLineState:
        // The shift register seen busy since the last byte, then empty: the
        // port has sent it.
        if ((value & rfc2217::LineStateBit::TransferShiftEmpty) == 0)
            shiftBusySeen_ = true;
        else if (shiftBusySeen_)
            shiftEmptyReported_ = true;
        break;
    case Command::FlowControlSuspend:
        suspended_ = true;
        break;
    case Command::FlowControlResume:
        suspended_ = false;
        break;
    case Command::SetBaudRate:
    case Command::SetDataSize:
    case Command::SetParity:
    case Command::SetStopSize: {
        // Read back: what the server's port now runs at.
        const auto awaited = std::find_if(awaited_.begin(), awaited_.end(), [&](const AwaitedReply& reply) {
            return reply.command == message->command;
        });
        if (awaited == awaited_.end())
            break;
        if (awaited->value != message->value)
            mismatches_.push_back(Mismatch{DescribeSetting(message->command, message->value),
                                           DescribeSetting(message->command, awaited->value)});
        awaited_.erase(awaited);
        break;
    }
    default:
        break;
    }
}

void NetworkSerialLine::Configure(const pc::LineSettings& settings)
{
    characterTime_ = settings.CharacterTime();
    if (!Usable())
        return;
    if (framing_ != Framing::ComPort) {
        // Over raw TCP the port runs as the server set it; the refusal of
        // the COM-PORT-OPTION has already been said.
        if (framing_ == Framing::Raw && settings.Baud() != 0 && !settingsNoticeGiven_) {
            settingsNoticeGiven_ = true;
            notices_.push_back("raw TCP cannot pass on the line settings (" + DescribeFraming(settings) +
                               "): the server's port keeps its own");
        }
        return;
    }
    if (settings.Baud() != 0) {
        SendCommand(Payload::BaudRate(settings.Baud()));
        ExpectReply(Command::SetBaudRate, settings.Baud());
    }
    const std::uint8_t dataSize = rfc2217::DataSizeValue(settings);
    const std::uint8_t parity = rfc2217::ParityValueOf(settings.parity);
    const std::uint8_t stopSize = rfc2217::StopSizeValueOf(settings);
    SendCommand(Payload::Byte(Command::SetDataSize, dataSize));
    ExpectReply(Command::SetDataSize, dataSize);
    SendCommand(Payload::Byte(Command::SetParity, parity));
    ExpectReply(Command::SetParity, parity);
    SendCommand(Payload::Byte(Command::SetStopSize, stopSize));
    ExpectReply(Command::SetStopSize, stopSize);
    if (settings.breakOn != breakOn_) {
        breakOn_ = settings.breakOn;
        SendControl(breakOn_ ? Control::SetBreakOn : Control::SetBreakOff);
    }
    AwaitSettingsAnswers(settings);
}

void NetworkSerialLine::AwaitSettingsAnswers(const pc::LineSettings& settings)
{
    // A server answers commands in order: once it has answered a
    // flow-control question sent behind the settings, an answer it has not
    // given is one it will not give. One that answers no flow control is
    // given the bound.
    std::optional<std::uint32_t> question;
    if (answersFlowControl_) {
        SendFlowControlCommand(Control::RequestFlowControl);
        question = flowCommandsSent_;
    }
    FlushOutgoing();
    Await([&] { return awaited_.empty() || (question && flowAnswers_ >= *question); },
          clock_.Now() + SettingsReplyLimit);
    if (!Usable() || BreakRequested())
        return;
    // Bytes sent at other settings than the receiver's would reach it as
    // garbage: the line takes none (Transmit says why).
    if (!mismatches_.empty()) {
        failure_ = SettingsRefusal();
    } else if (!awaited_.empty() && !settingsNoticeGiven_) {
        settingsNoticeGiven_ = true;
        notices_.push_back("the server did not confirm the line settings (" + DescribeFraming(settings) +
                           "): used as set");
    }
    awaited_.clear();
}

std::string NetworkSerialLine::SettingsRefusal() const
{
    std::vector<std::string> set;
    std::vector<std::string> asked;
    for (const Mismatch& mismatch : mismatches_) {
        set.push_back(mismatch.set);
        asked.push_back(mismatch.asked);
    }
    return "the server set its port to " + JoinedWithAnd(set) + " instead of " + JoinedWithAnd(asked);
}

void NetworkSerialLine::SetModemControl(const pc::ModemControlLines& lines)
{
    if (!Usable() || framing_ != Framing::ComPort || controlSent_ == lines)
        return;
    if (controlSent_.dataTerminalReady != lines.dataTerminalReady)
        SendControl(lines.dataTerminalReady ? Control::SetDtrOn : Control::SetDtrOff);
    if (controlSent_.requestToSend != lines.requestToSend)
        SendControl(lines.requestToSend ? Control::SetRtsOn : Control::SetRtsOff);
    controlSent_ = lines;
    FlushOutgoing();
}

pc::ModemStatusLines NetworkSerialLine::ModemStatus(Microseconds now)
{
    Pump(now);
    // With the connection gone every input reads off, as for a pulled cable.
    if (!Usable())
        return {};
    if (framing_ == Framing::ComPort && modemLines_ == ModemLines::Present && modemState_) {
        const std::uint8_t state = *modemState_;
        return pc::ModemStatusLines{(state & rfc2217::ModemStateBit::ClearToSend) != 0,
                                    (state & rfc2217::ModemStateBit::DataSetReady) != 0,
                                    (state & rfc2217::ModemStateBit::RingIndicator) != 0,
                                    (state & rfc2217::ModemStateBit::CarrierDetect) != 0};
    }
    // A port that reports no modem state, or has no modem lines to report
    // (a pseudo-terminal behind ser2net reports them all off), counts as
    // ready for as long as the connection holds, as a pseudo-terminal does.
    return pc::ModemStatusLines{true, true, false, true};
}

bool NetworkSerialLine::Transmit(std::uint8_t byte, Microseconds now)
{
    Pump(now);
    if (!Usable())
        return false;  // a dead line takes nothing
    if (!mismatches_.empty()) {
        failure_ = SettingsRefusal();
        return false;
    }
    if (suspended_) {
        failure_ = HeldReason;
        return false;
    }
    if (!FlushOutgoing()) {
        if (Usable())
            failure_ = NotTakingReason;
        return false;
    }
    if (telnet_)
        telnet_->SendData(std::span(&byte, 1));
    else
        outgoing_.push_back(byte);
    // One send: the byte, with its IAC doubled, is one segment.
    FlushOutgoing();
    if (!Usable())
        return false;
    failure_.clear();
    const Microseconds characterTime = CharacterTime();
    outputDeadline_ = now + characterTime + OutputSlack;
    farEndQueueEnd_ = std::max(farEndQueueEnd_, now) + characterTime;
    arrivedAt_.reset();
    confirmationAsked_ = false;
    shiftBusySeen_ = false;
    shiftEmptyReported_ = false;
    anyByteSent_ = true;
    return true;
}

pc::OutputState NetworkSerialLine::Output(Microseconds now)
{
    Pump(now);
    if (!Usable())
        return pc::OutputState::Lost;
    if (outgoing_.empty())
        return pc::OutputState::Drained;
    if (now < outputDeadline_)
        return pc::OutputState::Draining;
    failure_ = NotTakingReason;
    return pc::OutputState::Lost;
}

pc::OutputState NetworkSerialLine::FarEndOutput(Microseconds now)
{
    Pump(now);
    if (!Usable())
        return pc::OutputState::Lost;
    if (!anyByteSent_)
        return pc::OutputState::Drained;
    if (!outgoing_.empty())
        return pc::OutputState::Draining;
    if (!arrivedAt_ && ServerHasEveryByte())
        arrivedAt_ = now;
    const bool hostCannotTell = !confirmationAsked_ && !socket_->Unacknowledged();
    if (arrivedAt_ && shiftEmptyReported_)
        return pc::OutputState::Drained;
    if (!lineStateReports_) {
        // Without reports, the bytes' time at the line speed, counted from
        // no earlier than the moment the server had them all.
        const Microseconds settled = arrivedAt_
                                         ? std::max(farEndQueueEnd_, *arrivedAt_ + CharacterTime()) + FarEndSlack
                                         : hostCannotTell ? farEndQueueEnd_ + UnconfirmedFarEndSlack : Forever;
        if (now >= settled)
            return pc::OutputState::Drained;
    }
    if (now < FarEndDeadline())
        return pc::OutputState::Draining;
    // A server that reports its line state but did not report this has the
    // bytes all the same; one that never took them has not.
    if (arrivedAt_ || hostCannotTell)
        return pc::OutputState::Drained;
    failure_ = NotAcknowledgedReason;
    return pc::OutputState::Lost;
}

bool NetworkSerialLine::ServerHasEveryByte()
{
    // A server that answers the flow-control setting is asked for it once
    // after the last byte: it answers commands in order, so its answer
    // comes once it has passed every byte before on to its port. This is
    // also quicker than the acknowledgement, which the far end's kernel
    // may hold back for tens of milliseconds when no data goes with it.
    if (framing_ == Framing::ComPort && answersFlowControl_) {
        if (!confirmationAsked_) {
            confirmationAsked_ = true;
            SendFlowControlCommand(Control::RequestFlowControl);
            confirmationTarget_ = flowCommandsSent_;
            FlushOutgoing();
        }
        return flowAnswers_ >= confirmationTarget_;
    }
    return socket_->Unacknowledged() == 0u;
}

Microseconds NetworkSerialLine::FarEndDeadline() const
{
    return anyByteSent_ ? farEndQueueEnd_ + FarEndLimit : Forever;
}

std::optional<std::uint8_t> NetworkSerialLine::Receive(Microseconds now)
{
    Pump(now);
    if (receivedCount_ == 0)
        return std::nullopt;
    const std::uint8_t byte = received_[receivedStart_];
    receivedStart_ = (receivedStart_ + 1) % received_.size();
    --receivedCount_;
    return byte;
}

Microseconds NetworkSerialLine::NextReceiveTime() const
{
    if (receivedCount_ > 0)
        return 0;
    // A look that stopped at its share: the next comes on time, not when
    // the descriptor wakes the bus.
    return lookFull_ && TakesInMore() ? lookedAt_ + FloodLookInterval : Forever;
}

int NetworkSerialLine::ReadableDescriptor() const
{
    // When nothing more is read (the buffer full, answers the server leaves
    // untaken, its side closed), or more is read only at the next look (a
    // flood), the descriptor would only wake every wait at once.
    return TakesInMore() && !lookFull_ ? socket_->ReadableDescriptor() : -1;
}

std::vector<std::string> NetworkSerialLine::Notices() const
{
    std::vector<std::string> notices = notices_;
    if (telnet_ && telnet_->BinaryRefused())
        notices.emplace_back(BinaryRefusedNotice);
    return notices;
}

void NetworkSerialLine::Detach()
{
    if (!connected_)
        return;
    // What the connection took goes out before it closes, and the server
    // may close its side; the server's port keeps the settings the program
    // gave it, or gets its own back from the server (ser2net puts them back
    // at every close). Once a byte was sent, both keep to the bound of the
    // end; after a break nothing waits.
    const Microseconds endBy = anyByteSent_ ? FarEndDeadline() : Forever;
    if (Usable() && !BreakRequested())
        Await([this] { return outgoing_.empty(); }, std::min(clock_.Now() + FlushLimit, endBy));
    const Microseconds now = clock_.Now();
    const Microseconds closeBy = dropped_ || BreakRequested() ? now : std::min(now + CloseLimit, endBy);
    socket_->Close(std::max<Microseconds>(closeBy - now, 0));
    connected_ = false;
}

}  // namespace platform::network

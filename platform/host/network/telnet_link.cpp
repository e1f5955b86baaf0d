#include "platform/host/network/telnet_link.h"

namespace platform::network {
namespace {

// What this client does itself (us) and lets the server do (him). Options
// not listed, echo among them, are refused: an echoing server would send
// the commands back as if the receiver had said them.
constexpr telnet_telopt_t Options[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {rfc2217::ComPortOption, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

}  // namespace

TelnetLink::TelnetLink(const TelnetFunctions& telnet, Listener& listener, std::vector<std::uint8_t>& outgoing)
    : library_(telnet), listener_(listener), outgoing_(outgoing), telnet_(library_.init(Options, OnEvent, 0, this))
{
}

TelnetLink::~TelnetLink()
{
    if (telnet_ != nullptr)
        library_.free(telnet_);
}

void TelnetLink::Start()
{
    if (telnet_ == nullptr) {
        error_ = "out of memory";
        return;
    }
    library_.negotiate(telnet_, TELNET_WILL, rfc2217::ComPortOption);
    library_.negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    library_.negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetLink::Receive(std::span<const std::uint8_t> bytes)
{
    if (telnet_ == nullptr || bytes.empty())
        return;
    library_.receive(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    LookForRefusals();
}

void TelnetLink::LookForRefusals()
{
    if (comPort_ == OptionState::Asked && Refused(TELNET_WILL, rfc2217::ComPortOption)) {
        comPort_ = OptionState::Refused;
        negotiated_ = true;
    }
    if (binaryToServer_ == OptionState::Asked && Refused(TELNET_WILL, TELNET_TELOPT_BINARY)) {
        binaryToServer_ = OptionState::Refused;
        negotiated_ = true;
    }
}

bool TelnetLink::Refused(unsigned char request, unsigned char option)
{
    // libtelnet takes the refusal of an option it asked for (DONT in answer
    // to WILL) without an event: it only turns the option off. Asking again
    // tells, for it sends a request only for an option that is off, and
    // ignores one that awaits its answer or is on. That request is not sent.
    const std::size_t before = outgoing_.size();
    library_.negotiate(telnet_, request, option);
    if (outgoing_.size() == before)
        return false;
    outgoing_.resize(before);
    return true;
}

void TelnetLink::SendData(std::span<const std::uint8_t> bytes)
{
    if (telnet_ != nullptr && !bytes.empty())
        library_.send(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TelnetLink::SendComPortCommand(const rfc2217::Payload& payload)
{
    const auto bytes = payload.Bytes();
    if (telnet_ != nullptr)
        library_.subnegotiate(telnet_, rfc2217::ComPortOption, reinterpret_cast<const char*>(bytes.data()),
                              bytes.size());
}

void TelnetLink::OnEvent(telnet_t*, telnet_event_t* event, void* self)
{
    static_cast<TelnetLink*>(self)->Handle(*event);
}

void TelnetLink::Handle(const telnet_event_t& event)
{
    const auto bytesOf = [](const char* buffer, std::size_t size) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer), size);
    };
    switch (event.type) {
    case TELNET_EV_SEND: {
        const auto bytes = bytesOf(event.data.buffer, event.data.size);
        outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
        break;
    }
    case TELNET_EV_DATA:
        listener_.OnData(bytesOf(event.data.buffer, event.data.size));
        break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_IAC:
        negotiated_ = true;
        break;
    case TELNET_EV_DO:
        negotiated_ = true;
        if (event.neg.telopt == rfc2217::ComPortOption)
            comPort_ = OptionState::Accepted;
        if (event.neg.telopt == TELNET_TELOPT_BINARY)
            binaryToServer_ = OptionState::Accepted;
        break;
    case TELNET_EV_DONT:
        negotiated_ = true;
        if (event.neg.telopt == rfc2217::ComPortOption)
            comPort_ = OptionState::Refused;
        if (event.neg.telopt == TELNET_TELOPT_BINARY)
            binaryToServer_ = OptionState::Refused;
        break;
    case TELNET_EV_SUBNEGOTIATION:
        negotiated_ = true;
        if (event.sub.telopt == rfc2217::ComPortOption)
            listener_.OnComPortMessage(bytesOf(event.sub.buffer, event.sub.size));
        break;
    case TELNET_EV_ERROR:
        error_ = event.error.msg != nullptr ? event.error.msg : "telnet protocol error";
        break;
    default:
        break;
    }
}

}  // namespace platform::network

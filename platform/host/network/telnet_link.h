#pragma once

// The telnet layer of an RFC 2217 connection, on libtelnet: option
// negotiation (the COM-PORT-OPTION offered, binary transmission both ways
// so that every byte passes untouched, echo refused), subnegotiation and
// IAC escaping. What it has to send is appended to an outgoing buffer the
// caller owns and puts on the connection; what it reads is handed to a
// listener as data or as COM-PORT-OPTION payloads.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/host/network/com_port_option.h"
#include "platform/host/network/telnet_functions.h"

namespace platform::network {

class TelnetLink {
public:
    class Listener {
    public:
        virtual void OnData(std::span<const std::uint8_t> bytes) = 0;
        virtual void OnComPortMessage(std::span<const std::uint8_t> payload) = 0;

    protected:
        ~Listener() = default;
    };

    enum class OptionState : std::uint8_t { Asked, Accepted, Refused };

    TelnetLink(const TelnetFunctions& telnet, Listener& listener, std::vector<std::uint8_t>& outgoing);
    ~TelnetLink();
    TelnetLink(const TelnetLink&) = delete;
    TelnetLink& operator=(const TelnetLink&) = delete;

    // Offers the COM-PORT-OPTION and binary transmission both ways.
    void Start();
    // What arrived on the connection.
    void Receive(std::span<const std::uint8_t> bytes);
    // Data for the far end's port, each IAC doubled.
    void SendData(std::span<const std::uint8_t> bytes);
    void SendComPortCommand(const rfc2217::Payload& payload);

    OptionState ComPortOption() const { return comPort_; }
    // Whether the server refused to take binary transmission: what is sent
    // then goes in telnet's text mode (NVT), where a server may change a
    // carriage return.
    bool BinaryRefused() const { return binaryToServer_ == OptionState::Refused; }
    // Whether the server has said anything of telnet at all.
    bool ServerNegotiated() const { return negotiated_; }
    // A stream libtelnet could not make sense of; empty while there is none.
    const std::string& ProtocolError() const { return error_; }

private:
    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void Handle(const telnet_event_t& event);
    void LookForRefusals();
    bool Refused(unsigned char request, unsigned char option);

    const TelnetFunctions& library_;
    Listener& listener_;
    std::vector<std::uint8_t>& outgoing_;
    telnet_t* telnet_ = nullptr;
    OptionState comPort_ = OptionState::Asked;
    OptionState binaryToServer_ = OptionState::Asked;
    bool negotiated_ = false;
    std::string error_;
};

}  // namespace platform::network

#pragma once

// A serial port on the network, wired to a UART as a host serial device is:
// rfc2217://HOST:PORT, a telnet connection whose COM-PORT-OPTION (RFC 2217)
// passes the UART's speed, framing, DTR and RTS on to the server's port and
// brings its CTS back; or socket://HOST:PORT, raw TCP to a port whose
// settings the server fixes. The connection is made when the UART is first
// touched, within a bound, and every byte goes out as its own segment at
// the moment the UART sends it.
//
// A byte counts as sent (THRE) once the connection took it; the last one
// counts as out (TEMT) once the server's port has sent it too: when the
// server reports its line state, on that report, otherwise once the server
// has every byte (it answered a question sent behind them, or its kernel
// acknowledged them) and they have had their time at the line speed, within
// a bound either way. A connection that drops before then loses them.
//
// No byte goes out before the server has answered the speed and framing
// with what its port now runs at; a port set otherwise than asked takes
// none. Whatever the server sends, each look at the connection reads a
// bounded share and what waits to go to it stays small, so every bound
// holds and a break acts between two looks.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/network/device_url.h"
#include "platform/host/network/socket.h"
#include "platform/host/network/telnet_link.h"
#include "platform/pc/serial_line.h"
#include "platform/runtime/clock.h"

namespace platform::network {

class NetworkSerialLine final : public pc::SerialLine, private TelnetLink::Listener {
public:
    // `clock` times the waits for the connection and the server's answers;
    // `loadTelnet` gives libtelnet for an rfc2217:// port, as it attaches.
    NetworkSerialLine(std::string device, Clock& clock, std::unique_ptr<Socket> socket, TelnetLoader loadTelnet);
    ~NetworkSerialLine() override;
    NetworkSerialLine(const NetworkSerialLine&) = delete;
    NetworkSerialLine& operator=(const NetworkSerialLine&) = delete;

    // A well-formed URL is a fitted port; nothing is connected to find out.
    bool Exists() override;
    bool Attach() override;
    std::string FailureReason() const override { return failure_; }
    std::string DeviceName() const override { return device_; }
    std::vector<std::string> Notices() const override;
    void Configure(const pc::LineSettings& settings) override;
    void SetModemControl(const pc::ModemControlLines& lines) override;
    pc::ModemStatusLines ModemStatus(Microseconds now) override;
    bool Transmit(std::uint8_t byte, Microseconds now) override;
    pc::OutputState Output(Microseconds now) override;
    pc::OutputState FarEndOutput(Microseconds now) override;
    Microseconds FarEndDeadline() const override;
    std::optional<std::uint8_t> Receive(Microseconds now) override;
    Microseconds NextReceiveTime() const override;
    int ReadableDescriptor() const override;
    void Detach() override;

private:
    enum class Framing : std::uint8_t {
        Raw,       // socket://
        Telnet,    // rfc2217:// whose server refused the COM-PORT-OPTION
        ComPort,   // rfc2217:// with the COM-PORT-OPTION
    };
    enum class ModemLines : std::uint8_t { Unknown, Present, Absent };

    // TelnetLink::Listener
    void OnData(std::span<const std::uint8_t> bytes) override;
    void OnComPortMessage(std::span<const std::uint8_t> payload) override;

    bool Fail(const std::string& reason);
    void NoteDropped();
    bool Usable() const { return connected_ && !dropped_; }
    // Reads what has arrived and sends what waits to go; at most every so
    // often unless `now` is not given.
    void Pump(std::optional<Microseconds> now = std::nullopt);
    bool FlushOutgoing();
    // Takes in what has arrived, as far as there is room and no more than
    // one look's share; false once the connection has failed, or a telnet
    // server has closed its side.
    bool ReadWhatCame();
    // Whether what arrives is read now: the buffer has room, what waits for
    // the server is under its limit, and the far end has not closed its side.
    bool TakesInMore() const;
    // Waits, pumping, until `done` holds, the connection drops, `deadline`
    // passes or a break is pending. Whether `done` holds.
    template <typename Done>
    bool Await(Done done, Microseconds deadline);
    bool NegotiateComPort();
    void SendCommand(const rfc2217::Payload& payload);
    void SendControl(rfc2217::Control control);
    void SendFlowControlCommand(rfc2217::Control control);
    bool ServerHasEveryByte();
    void ExpectReply(rfc2217::Command command, std::uint32_t value);
    // Waits, within a bound, for the server to answer the speed and framing
    // just sent with what its port now runs at.
    void AwaitSettingsAnswers(const pc::LineSettings& settings);
    std::string SettingsRefusal() const;
    Microseconds CharacterTime() const;

    std::string device_;
    UrlReading url_;
    Clock& clock_;
    std::unique_ptr<Socket> socket_;
    std::vector<std::uint8_t> outgoing_;
    TelnetLoader loadTelnet_;
    std::unique_ptr<TelnetLink> telnet_;
    Framing framing_ = Framing::Raw;
    bool connected_ = false;
    bool dropped_ = false;
    bool farEndClosed_ = false;  // a raw port's server closed its side
    std::string failure_;
    std::vector<std::string> notices_;
    bool settingsNoticeGiven_ = false;
    Microseconds lastPump_ = -1'000'000;
    // The last look took in its whole share, at this time: more may wait.
    bool lookFull_ = false;
    Microseconds lookedAt_ = 0;

    // The port's settings as set, and the server's answers still awaited.
    Microseconds characterTime_ = 0;
    bool breakOn_ = false;
    struct AwaitedReply {
        rfc2217::Command command;
        std::uint32_t value;
    };
    std::vector<AwaitedReply> awaited_;
    // Settings the server's port took other than asked: no byte goes out.
    struct Mismatch {
        std::string set;
        std::string asked;
    };
    std::vector<Mismatch> mismatches_;

    // Modem lines: whether the server's port has them, and what it reported.
    ModemLines modemLines_ = ModemLines::Unknown;
    pc::ModemControlLines controlSent_{};  // DTR and RTS as last sent
    std::optional<std::uint8_t> modemState_;
    bool suspended_ = false;  // the server asked for a pause in the data
    // Flow-control settings sent and answered: the first answer shows the
    // server answers them, and each shows it has read all that came before.
    bool answersFlowControl_ = false;
    std::uint32_t flowCommandsSent_ = 0;
    std::uint32_t flowAnswers_ = 0;
    std::uint32_t confirmationTarget_ = 0;

    // The last byte taken, and what is known of it at the far end.
    Microseconds outputDeadline_ = 0;   // not handed to the connection by then: it stopped
    Microseconds farEndQueueEnd_ = 0;   // when the far end's port has had time for every byte
    std::optional<Microseconds> arrivedAt_;  // at the server, with every byte before it
    bool confirmationAsked_ = false;
    bool lineStateReports_ = false;     // the server took the mask: it reports the shift register
    bool shiftBusySeen_ = false;        // since the last byte
    bool shiftEmptyReported_ = false;   // after it was seen busy
    bool anyByteSent_ = false;

    std::array<std::uint8_t, 4096> received_{};
    std::size_t receivedStart_ = 0;
    std::size_t receivedCount_ = 0;
};

}  // namespace platform::network

#pragma once

// A port server on 127.0.0.1 that misbehaves in the one way its script
// says, for tests of the network serial lines: an RFC 2217 server speaking
// telnet through libtelnet as a port server does (it answers the
// COM-PORT-OPTION and echoes each command with its value), or a raw TCP
// port. It serves one connection on a thread of its own, keeps the bytes
// meant for its port with the moment the last of them came, and stops when
// it goes. Nothing of the program is needed to run it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class MisbehavingServer {
public:
    using Clock = std::chrono::steady_clock;

    enum class Protocol : std::uint8_t { Rfc2217, Raw };
    enum class Flood : std::uint8_t {
        None,
        Nop,            // IAC NOP, back to back: nothing to answer
        LineState,      // NOTIFY-LINESTATE, the shift register empty
        UnknownOption,  // IAC WILL 99: each one asks for an answer
    };
    enum class FloodFrom : std::uint8_t { Connection, FirstDataByte };

    struct Script {
        Protocol protocol = Protocol::Rfc2217;
        // Telnet: agrees to the COM-PORT-OPTION and to binary both ways, and
        // answers every command; false answers nothing at all.
        bool negotiates = true;
        bool refusesBinary = false;  // DONT and WONT BINARY
        // Offers the COM-PORT-OPTION and binary both ways as soon as it is
        // connected, before the client asks (ser2net's way).
        bool offersFirst = false;
        bool answersCommands = true;
        // The port's settings it answers with, whatever was asked.
        std::optional<std::uint32_t> setsBaudRate;
        std::optional<std::uint8_t> setsDataSize;
        std::optional<std::uint8_t> setsParity;
        // Takes the line-state mask, and then never reports a line state.
        bool promisesLineState = false;
        Flood flood = Flood::None;
        FloodFrom floodFrom = FloodFrom::Connection;
        std::size_t floodBytes = std::numeric_limits<std::size_t>::max();  // in all
        bool reads = true;         // false: never reads a byte
        std::size_t dataFirst = 0;  // bytes from its port sent as soon as it is connected
        bool closesItsSideAtOnce = false;   // shuts its sending side once connected; reads on
        bool closesWhenTheClientDoes = true;  // false: never closes after the client's FIN
    };

    explicit MisbehavingServer(Script script) : script_(std::move(script))
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // One that never reads takes little before its connection is full,
        // however fast or slow the client fills it.
        if (!script_.reads) {
            const int size = 4096;
            setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~MisbehavingServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    bool Listening() const { return port_ != 0; }
    std::string Url() const
    {
        return std::string(script_.protocol == Protocol::Raw ? "socket://" : "rfc2217://") + "127.0.0.1:" +
               std::to_string(port_);
    }

    bool Connected() const { return connected_; }
    std::vector<std::uint8_t> Data() const
    {
        const std::lock_guard lock(mutex_);
        return data_;
    }
    std::optional<Clock::time_point> LastDataAt() const
    {
        const std::lock_guard lock(mutex_);
        return lastDataAt_;
    }
    std::optional<Clock::time_point> ClientClosedAt() const
    {
        const std::lock_guard lock(mutex_);
        return clientClosedAt_;
    }
    // What it sent in all, floods included.
    std::size_t SentBytes() const { return sent_; }

    // Polls `condition` until it holds or `timeout` passes.
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(15'000))
    {
        const auto deadline = Clock::now() + timeout;
        while (!condition()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    static constexpr std::uint8_t ComPortOption = 44;
    static constexpr std::uint8_t ReplyOffset = 100;
    static constexpr std::uint8_t SetBaudRate = 1;
    static constexpr std::uint8_t SetDataSize = 2;
    static constexpr std::uint8_t SetParity = 3;
    static constexpr std::uint8_t SetLineStateMask = 10;
    static constexpr std::size_t FloodChunk = 64 * 1024;
    static constexpr std::size_t FloodBurst = 8u << 20;

    void Serve()
    {
        const int client = Accept();
        if (client < 0)
            return;
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connected_ = true;
        static constexpr telnet_telopt_t Agreeing[] = {
            {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
            {ComPortOption, TELNET_WONT, TELNET_DO},
            {-1, 0, 0},
        };
        static constexpr telnet_telopt_t RefusingBinary[] = {
            {ComPortOption, TELNET_WONT, TELNET_DO},
            {-1, 0, 0},
        };
        // One that does not negotiate still reads telnet's framing, as a
        // proxy that answers nothing.
        if (script_.protocol == Protocol::Rfc2217)
            telnet_ = telnet_init(script_.refusesBinary ? RefusingBinary : Agreeing, OnEvent,
                                  script_.negotiates ? 0 : TELNET_FLAG_PROXY, this);
        if (telnet_ != nullptr && script_.offersFirst) {
            telnet_negotiate(telnet_, TELNET_DO, ComPortOption);
            telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
            telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
        }
        if (script_.dataFirst > 0)
            SendFromPort(std::string(script_.dataFirst, 'R'));
        if (script_.closesItsSideAtOnce)
            shutdown(client, SHUT_WR);
        floodBlock_ = FloodBlock(script_.flood);
        flooding_ = script_.flood != Flood::None && script_.floodFrom == FloodFrom::Connection;

        bool clientClosed = false;
        bool clientGone = false;
        while (!stop_ && !clientGone) {
            const bool reading = script_.reads && !clientClosed;
            const bool sending = !out_.empty() || Flooding();
            pollfd entry{client, static_cast<short>((reading ? POLLIN : 0) | (sending ? POLLOUT : 0)), 0};
            if (poll(&entry, 1, 5) < 0)
                break;
            if (reading && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const ssize_t count = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
                if (count == 0) {
                    clientClosed = true;
                    const std::lock_guard lock(mutex_);
                    clientClosedAt_ = Clock::now();
                    if (script_.closesWhenTheClientDoes)
                        break;
                } else if (count > 0) {
                    Take(buffer, static_cast<std::size_t>(count));
                } else if (errno != EAGAIN && errno != EINTR) {
                    break;
                }
            }
            // A flood goes out as fast as the connection takes it, in bursts
            // between which the server reads; its answers go between two
            // blocks of the flood.
            for (std::size_t burst = 0; burst < FloodBurst;) {
                const bool answering = floodOffset_ == 0 && !out_.empty();
                if (!answering && !Flooding())
                    break;
                const std::string& from = answering ? out_ : floodBlock_;
                const std::size_t offset = answering ? 0 : floodOffset_;
                const ssize_t sent =
                    send(client, from.data() + offset, from.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (sent <= 0) {
                    clientGone = sent < 0 && errno != EAGAIN && errno != EINTR;
                    break;
                }
                const auto count = static_cast<std::size_t>(sent);
                sent_ += count;
                burst += count;
                if (answering) {
                    out_.erase(0, count);
                } else if ((floodOffset_ += count) == floodBlock_.size()) {
                    floodOffset_ = 0;
                    flooded_ += floodBlock_.size();
                }
            }
        }
        if (telnet_ != nullptr)
            telnet_free(telnet_);
        telnet_ = nullptr;
        close(client);
    }

    int Accept()
    {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            if (poll(&entry, 1, 5) > 0) {
                const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client >= 0)
                    return client;
            }
        }
        return -1;
    }

    void Take(const char* bytes, std::size_t count)
    {
        if (telnet_ != nullptr)
            telnet_recv(telnet_, bytes, count);
        else
            Record(bytes, count);
    }

    void Record(const char* bytes, std::size_t count)
    {
        {
            const std::lock_guard lock(mutex_);
            data_.insert(data_.end(), bytes, bytes + count);
            lastDataAt_ = Clock::now();
        }
        if (script_.flood != Flood::None && script_.floodFrom == FloodFrom::FirstDataByte)
            flooding_ = true;
    }

    void SendFromPort(const std::string& bytes)
    {
        if (telnet_ != nullptr)
            telnet_send(telnet_, bytes.data(), bytes.size());
        else
            out_ += bytes;
    }

    bool Flooding() const { return flooding_ && (floodOffset_ != 0 || flooded_ < script_.floodBytes); }

    // Whole commands, as many as fill a block.
    static std::string FloodBlock(Flood flood)
    {
        std::string unit;
        switch (flood) {
        case Flood::None:
            return {};
        case Flood::Nop:
            unit = {"\xFF\xF1", 2};
            break;
        case Flood::LineState:
            unit = {"\xFF\xFA\x2C\x6A\x60\xFF\xF0", 7};
            break;
        case Flood::UnknownOption:
            unit = {"\xFF\xFB\x63", 3};
            break;
        }
        std::string block;
        while (block.size() < FloodChunk)
            block += unit;
        return block;
    }

    static void OnEvent(telnet_t*, telnet_event_t* event, void* self)
    {
        static_cast<MisbehavingServer*>(self)->Handle(*event);
    }

    void Handle(const telnet_event_t& event)
    {
        switch (event.type) {
        case TELNET_EV_SEND:
            out_.append(event.data.buffer, event.data.size);
            break;
        case TELNET_EV_DATA:
            Record(event.data.buffer, event.data.size);
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (event.sub.telopt == ComPortOption && event.sub.size > 0 && script_.negotiates &&
                script_.answersCommands)
                Answer(std::string(event.sub.buffer, event.sub.size));
            break;
        default:
            break;
        }
    }

    // The command's code plus 100 and the value the port now has.
    void Answer(std::string command)
    {
        const auto code = static_cast<std::uint8_t>(command[0]);
        if (code == SetBaudRate && script_.setsBaudRate) {
            const std::uint32_t baud = *script_.setsBaudRate;
            command = std::string{static_cast<char>(code), static_cast<char>(baud >> 24),
                                  static_cast<char>(baud >> 16), static_cast<char>(baud >> 8),
                                  static_cast<char>(baud)};
        } else if (code == SetDataSize && script_.setsDataSize && command.size() > 1) {
            command[1] = static_cast<char>(*script_.setsDataSize);
        } else if (code == SetParity && script_.setsParity && command.size() > 1) {
            command[1] = static_cast<char>(*script_.setsParity);
        } else if (code == SetLineStateMask && !script_.promisesLineState && command.size() > 1) {
            command[1] = 0;
        }
        command[0] = static_cast<char>(code + ReplyOffset);
        telnet_subnegotiation(telnet_, ComPortOption, command.data(), command.size());
    }

    Script script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<std::size_t> sent_{0};

    // The serving thread's own.
    telnet_t* telnet_ = nullptr;
    std::string out_;
    std::string floodBlock_;
    std::size_t floodOffset_ = 0;  // into the block being sent
    bool flooding_ = false;
    std::size_t flooded_ = 0;

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> data_;
    std::optional<Clock::time_point> lastDataAt_;
    std::optional<Clock::time_point> clientClosedAt_;
};

}  // namespace e2e

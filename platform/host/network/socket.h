#pragma once

// The one TCP connection a network serial line runs over, behind a small
// interface so that each host supplies its own (POSIX sockets here) and
// tests a scripted server. Nothing here waits except Connect and Close,
// both within a bound, and a break ends either at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/runtime/clock.h"

namespace platform::network {

class Socket {
public:
    virtual ~Socket() = default;

    // Looks `host` up and connects to `port`, taking `timeout` at most in
    // all (a resolver that hangs included), with Nagle's algorithm off so
    // that every Send goes out as a segment of its own at once. Gives up
    // early when a Ctrl-Break is pending. Empty when connected; otherwise
    // why not, for the operator ("host not found", "connection refused",
    // "connect timed out", ...).
    virtual std::string Connect(const std::string& host, std::uint16_t port, Microseconds timeout) = 0;

    // Hands bytes to the connection without waiting: how many it took (0
    // when its buffer is full); nothing once the connection is gone.
    virtual std::optional<std::size_t> Send(std::span<const std::uint8_t> bytes) = 0;
    // Takes what has arrived without waiting: how many bytes, 0 when none
    // has or the far end has closed its side (FarEndClosed tells which);
    // nothing once the connection has failed (reset, say).
    virtual std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer) = 0;
    // Whether the far end has closed its sending side: nothing more comes
    // from it, though it may still read what is sent.
    virtual bool FarEndClosed() const = 0;
    // Bytes handed over that the far end has not acknowledged yet; nothing
    // where the host cannot tell.
    virtual std::optional<std::size_t> Unacknowledged() = 0;
    // Turns readable when bytes arrive or the connection ends; -1 when closed.
    virtual int ReadableDescriptor() const = 0;

    // Ends the connection so that what was sent still reaches the far end,
    // waiting at most `timeout` for the far end to close its side.
    virtual void Close(Microseconds timeout) = 0;
};

}  // namespace platform::network

#pragma once

// The POSIX TCP socket behind a network serial line: getaddrinfo_a with a
// bounded wait, a non-blocking connect to each address in turn, TCP_NODELAY,
// poll; waits let the break signals through, as the clock's waits do.

#include <memory>

#include "platform/host/network/socket.h"

namespace platform::posix {

std::unique_ptr<network::Socket> MakeTcpSocket();

}  // namespace platform::posix

#pragma once

// libtelnet's functions that a telnet link calls, as the host gives them:
// the POSIX host loads the library (and zlib behind it) only for a run
// with an rfc2217:// port, so that no other run maps either.

#include <libtelnet.h>
#include <string>

namespace platform::network {

struct TelnetFunctions {
    decltype(&::telnet_init) init = nullptr;
    decltype(&::telnet_free) free = nullptr;
    decltype(&::telnet_recv) receive = nullptr;
    decltype(&::telnet_send) send = nullptr;
    decltype(&::telnet_negotiate) negotiate = nullptr;
    decltype(&::telnet_subnegotiation) subnegotiate = nullptr;
};

// Gives the functions, loading the library the first time it is asked;
// null with the reason in `failure` when the library cannot be had.
using TelnetLoader = const TelnetFunctions* (*)(std::string& failure);

}  // namespace platform::network

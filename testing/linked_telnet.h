#pragma once

// libtelnet as a test links it, given to a telnet link as the program's host
// gives the library it loads.

#include <libtelnet.h>
#include <string>

#include "platform/host/network/telnet_functions.h"

namespace platform::testing {

inline const network::TelnetFunctions LinkedTelnetFunctions{&telnet_init,      &telnet_free,
                                                            &telnet_recv,      &telnet_send,
                                                            &telnet_negotiate, &telnet_subnegotiation};

inline const network::TelnetFunctions* LinkedTelnet(std::string& /*failure*/)
{
    return &LinkedTelnetFunctions;
}

}  // namespace platform::testing

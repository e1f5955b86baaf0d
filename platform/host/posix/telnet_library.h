#pragma once

// libtelnet, loaded only by a run with an rfc2217:// port: a run on a
// local device, or on a socket:// one, maps and binds none of it, nor the
// zlib it links.

#include <string>

#include "platform/host/network/telnet_functions.h"

namespace platform::posix {

// The library's functions, loaded the first time; null with the reason in
// `failure` when it cannot be.
const network::TelnetFunctions* LoadTelnetLibrary(std::string& failure);

}  // namespace platform::posix

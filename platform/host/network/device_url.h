#pragma once

// Network serial ports named as URLs, the way pyserial names them, which
// serial users already know: rfc2217://HOST:PORT for a telnet connection
// with the COM-PORT-OPTION (RFC 2217), socket://HOST:PORT for raw TCP. HOST
// is a name, an IPv4 address or an IPv6 address in brackets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::network {

enum class UrlScheme : std::uint8_t {
    Rfc2217,    // telnet, with the port's settings passed on
    RawSocket,  // plain TCP: the server's port keeps its own settings
};

struct DeviceUrl {
    UrlScheme scheme = UrlScheme::Rfc2217;
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = 0;
    friend bool operator==(const DeviceUrl&, const DeviceUrl&) = default;
};

// A device name written as scheme://..., whatever the scheme: it names no
// file, so it is read as a URL (and refused when it is not one of ours).
bool IsUrl(std::string_view device);

struct UrlReading {
    std::optional<DeviceUrl> url;
    std::string problem;  // why it is no usable URL, for the operator; empty when it is
};

UrlReading ReadDeviceUrl(std::string_view device);

}  // namespace platform::network

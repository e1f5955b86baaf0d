/*
 * Tells whether a device name is written as a URL and splits such a name into scheme, host and
 * port. IsUrl looks only at the form of the scheme; ReadDeviceUrl begins with it, then finds the
 * scheme in a table, refuses anything beyond HOST:PORT, and checks host and port. The first check
 * that fails ends the reading with a text for the operator. The host is kept as written and not
 * looked up, and no state is held between calls.
 */
#include "platform/host/network/device_url.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace platform::network {
namespace {

constexpr std::string_view SchemeSeparator = "://";

struct KnownScheme {
    std::string_view name;
    UrlScheme scheme;
};

// A new scheme needs the array's size raised here and its form added to Forms, which is written
// out by hand.
constexpr std::array<KnownScheme, 2> KnownSchemes{{
    {"rfc2217", UrlScheme::Rfc2217},
    {"socket", UrlScheme::RawSocket},
}};

constexpr const char* Forms = "rfc2217://HOST:PORT or socket://HOST:PORT";

bool IsSchemeCharacter(char c)
{
    // The cast matters: the cctype functions are undefined for a negative char, which a non-ASCII
    // byte can be.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '+' || c == '-' || c == '.';
}

bool SameLetters(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal does not know where b ends.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

UrlReading Problem(std::string text)
{
    return UrlReading{std::nullopt, std::move(text)};
}

}  // namespace

bool IsUrl(std::string_view device)
{
    const std::size_t separator = device.find(SchemeSeparator);
    // A separator at 0 means an empty scheme, on which front() below would be undefined.
    if (separator == std::string_view::npos || separator == 0)
        return false;
    const std::string_view scheme = device.substr(0, separator);
    return std::isalpha(static_cast<unsigned char>(scheme.front())) != 0 &&
           std::all_of(scheme.begin(), scheme.end(), IsSchemeCharacter);
}

UrlReading ReadDeviceUrl(std::string_view device)
{
    if (!IsUrl(device))
        return Problem(std::string("not a URL (") + Forms + ")");
    // IsUrl has found the separator already, so this cannot be npos.
    const std::size_t separator = device.find(SchemeSeparator);
    const std::string_view schemeName = device.substr(0, separator);
    const auto known = std::find_if(KnownSchemes.begin(), KnownSchemes.end(),
                                    [&](const KnownScheme& k) { return SameLetters(k.name, schemeName); });
    if (known == KnownSchemes.end())
        return Problem("unknown kind of URL (" + std::string(Forms) + ")");

    DeviceUrl url;
    url.scheme = known->scheme;
    const std::string_view rest = device.substr(separator + SchemeSeparator.size());
    // pyserial's options (?logging=..., ?ign_set_control) and paths have no
    // meaning here; better said than silently dropped.
    if (rest.find_first_of("/?#") != std::string_view::npos)
        return Problem(std::string("only HOST:PORT may follow the scheme (") + Forms + ")");

    std::string_view portText;
    // Brackets set the address's own colons apart from the port's. In "[::1]:2217" the closing
    // bracket is at 4, the host is the three characters "::1", and ":2217" is left for the port.
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return Problem("the IPv6 address has no closing bracket");
        url.host = std::string(rest.substr(1, close - 1));
        if (url.host.empty())
            return Problem("no host given (" + std::string(Forms) + ")");
        const std::string_view after = rest.substr(close + 1);
        if (after.empty() || after.front() != ':')
            return Problem("no port given (" + std::string(Forms) + ")");
        portText = after.substr(1);
    } else {
        // The last colon is taken, so an unbracketed "::1:2217" splits into host "::1" and port
        // "2217"; the colon left in the host then gives it away below.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return Problem("no port given (" + std::string(Forms) + ")");
        url.host = std::string(rest.substr(0, colon));
        portText = rest.substr(colon + 1);
        if (url.host.empty())
            return Problem("no host given (" + std::string(Forms) + ")");
        if (url.host.find(':') != std::string::npos)
            return Problem("an IPv6 address goes in brackets, as in rfc2217://[::1]:2217");
        if (url.host.find_first_of("[]") != std::string::npos)
            return Problem("a bracket belongs only around an IPv6 address");
    }
    // Done after both branches, so it covers bracketed hosts too.
    if (std::any_of(url.host.begin(), url.host.end(),
                    [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
        return Problem("the host has a blank in it");

    unsigned port = 0;
    const char* const end = portText.data() + portText.size();
    // from_chars skips no blanks and takes no plus sign. The stop != end test refuses trailing
    // characters, as in "22x", and the wider type lets 65536 be read and refused instead of
    // wrapping to 0.
    const auto [stop, error] = std::from_chars(portText.data(), end, port);
    if (portText.empty() || error != std::errc{} || stop != end || port == 0 || port > 65535)
        return Problem("the port must be a number from 1 to 65535");
    url.port = static_cast<std::uint16_t>(port);
    return UrlReading{url, {}};
}

}  // namespace platform::network

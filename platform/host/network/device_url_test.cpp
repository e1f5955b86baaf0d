/*
 * Runs ReadDeviceUrl over a table of good and bad URLs, and IsUrl over device names that must not
 * pass for URLs. Each table row holds a text and either the expected URL or a part of the expected
 * message, and one parameterized test checks whichever applies.
 */
#include "platform/host/network/device_url.h"

#include <gtest/gtest.h>

namespace platform::network {
namespace {

struct UrlCase {
    const char* text;
    std::optional<DeviceUrl> url;
    // Matched as a substring, so the rest of the message can be reworded without touching the
    // table.
    const char* problem;  // part of the operator's message, when there is no URL
};

// GoogleTest calls this to show the URL text when a case fails.
void PrintTo(const UrlCase& c, std::ostream* out)
{
    *out << c.text;
}

class DeviceUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(DeviceUrlTest, ReadsHostAndPortOrSaysWhatIsWrong)
{
    const UrlCase& c = GetParam();
    // The refused texts must pass as well: they have a well-formed scheme, so their refusal has to
    // come from the later checks in ReadDeviceUrl and not from its "not a URL" answer.
    EXPECT_TRUE(IsUrl(c.text));
    const UrlReading reading = ReadDeviceUrl(c.text);
    EXPECT_EQ(reading.url, c.url);
    // A reading has a URL and no problem, or a problem and no URL.
    if (c.url)
        EXPECT_EQ(reading.problem, "");
    else
        EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DeviceUrlTest,
    ::testing::Values(
        UrlCase{"rfc2217://rack3.example:2217", DeviceUrl{UrlScheme::Rfc2217, "rack3.example", 2217}, ""},
        UrlCase{"rfc2217://192.0.2.7:4001", DeviceUrl{UrlScheme::Rfc2217, "192.0.2.7", 4001}, ""},
        UrlCase{"rfc2217://[::1]:2217", DeviceUrl{UrlScheme::Rfc2217, "::1", 2217}, ""},
        UrlCase{"rfc2217://[fe80::1%eth0]:7000", DeviceUrl{UrlScheme::Rfc2217, "fe80::1%eth0", 7000}, ""},
        UrlCase{"socket://localhost:7000", DeviceUrl{UrlScheme::RawSocket, "localhost", 7000}, ""},
        UrlCase{"RFC2217://Host:1", DeviceUrl{UrlScheme::Rfc2217, "Host", 1}, ""},
        UrlCase{"socket://h:65535", DeviceUrl{UrlScheme::RawSocket, "h", 65535}, ""},
        UrlCase{"rfc2217://host", std::nullopt, "no port given"},
        UrlCase{"rfc2217://host:", std::nullopt, "the port must be a number from 1 to 65535"},
        UrlCase{"rfc2217://host:0", std::nullopt, "the port must be a number from 1 to 65535"},
        UrlCase{"rfc2217://host:65536", std::nullopt, "the port must be a number from 1 to 65535"},
        UrlCase{"rfc2217://host:22x", std::nullopt, "the port must be a number from 1 to 65535"},
        UrlCase{"rfc2217://host:+22", std::nullopt, "the port must be a number from 1 to 65535"},
        UrlCase{"rfc2217://:2217", std::nullopt, "no host given"},
        UrlCase{"rfc2217://[]:2217", std::nullopt, "no host given"},
        UrlCase{"rfc2217://::1:2217", std::nullopt, "an IPv6 address goes in brackets"},
        UrlCase{"rfc2217://[::1:2217", std::nullopt, "no closing bracket"},
        UrlCase{"rfc2217://[::1]2217", std::nullopt, "no port given"},
        UrlCase{"rfc2217://ho]st:2217", std::nullopt, "a bracket belongs only around an IPv6 address"},
        UrlCase{"rfc2217://a host:2217", std::nullopt, "blank"},
        UrlCase{"rfc2217://host:2217?ign_set_control", std::nullopt, "only HOST:PORT may follow the scheme"},
        UrlCase{"socket://host:7000/", std::nullopt, "only HOST:PORT may follow the scheme"},
        UrlCase{"loop://", std::nullopt, "unknown kind of URL"},
        UrlCase{"telnet://host:23", std::nullopt, "unknown kind of URL"}),
    [](const auto& testInfo) {
        std::string name;
        for (const char c : std::string(testInfo.param.text))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + "_" + std::to_string(testInfo.index);
    });

TEST(DeviceUrlTest, DeviceNodesAreNoUrls)
{
    // These fail for different reasons: no "://" at all, as in "./rfc2217:x", a slash in the
    // would-be scheme, no scheme before the separator, or a leading digit.
    for (const char* path : {"/dev/ttyUSB0", "ttyS0", "./rfc2217:x", "/tmp/a://b", "://host:1", "1rfc://host:1", ""})
        EXPECT_FALSE(IsUrl(path)) << path;
}

}  // namespace
}  // namespace platform::network

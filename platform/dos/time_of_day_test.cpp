/*
 * Checks that CurrentHour gives an injected hour, and otherwise the local hour of the zone in TZ.
 * The fixture saves TZ before each test and gives clock and zone back afterwards, so neither
 * reaches the next test.
 */
#include "platform/dos/time_of_day.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/host/local_time.h"

namespace {

class TimeOfDayTest : public ::testing::Test {
protected:
    TimeOfDayTest()
    {
        if (const char* zone = std::getenv("TZ"))
            savedZone = zone;
    }
    ~TimeOfDayTest() override
    {
        platform::InjectHour(std::nullopt);
        if (savedZone)
            setenv("TZ", savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it last read; this makes it read the restored one.
        tzset();
    }

    static std::uint8_t HourIn(const char* zone)
    {
        setenv("TZ", zone, 1);
        return CurrentHour();
    }

    std::optional<std::string> savedZone;
};

TEST_F(TimeOfDayTest, AnInjectedHourStandsUntilTheClockIsGivenBack)
{
    setenv("TZ", "UTC0", 1);
    platform::InjectHour(22);
    EXPECT_EQ(CurrentHour(), 22);
    platform::InjectHour(25);
    // 25 % 24 is 1.
    EXPECT_EQ(CurrentHour(), 1);
    platform::InjectHour(std::nullopt);
    EXPECT_LT(CurrentHour(), 24);
}

TEST_F(TimeOfDayTest, TheHourIsTheLocalHour)
{
    // Five hours east of GMT; taken again until no hour boundary fell between.
    for (;;) {
        const std::uint8_t gmt = HourIn("UTC0");
        // POSIX zones count hours west of GMT, so five hours east is written -5.
        const std::uint8_t east = HourIn("<+05>-5");
        if (HourIn("UTC0") != gmt)
            continue;
        EXPECT_EQ(east, (gmt + 5) % 24);
        break;
    }
}

}  // namespace

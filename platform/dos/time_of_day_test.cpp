/*
 * Checks that CurrentHour follows the local time zone by switching TZ, which the fixture saves and
 * puts back around each test.
 */
#include "platform/dos/time_of_day.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
        if (savedZone)
            setenv("TZ", savedZone->c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library read the restored TZ again.
        tzset();
    }

    static std::uint8_t HourIn(const char* zone)
    {
        setenv("TZ", zone, 1);
        return CurrentHour();
    }

    std::optional<std::string> savedZone;
};

TEST_F(TimeOfDayTest, TheHourIsTheLocalHour)
{
    // Five hours east of GMT; taken again until no hour boundary fell between.
    for (;;) {
        const std::uint8_t gmt = HourIn("UTC0");
        const std::uint8_t east = HourIn("<+05>-5");
        if (HourIn("UTC0") != gmt)
            continue;
        // The zone string counts hours west, so -5 lies east; the remainder covers midnight: 20
        // gives 25 % 24 = 1.
        EXPECT_EQ(east, (gmt + 5) % 24);
        break;
    }
}

}  // namespace

/*
 * Checks that CurrentHour gives a fixed hour, wraps 25 to 1, and stays below 24 once the clock is
 * back.
 */
#include "testing/injected_hour.h"

#include <gtest/gtest.h>

#include "platform/dos/time_of_day.h"

namespace {

TEST(InjectedHourTest, AnInjectedHourStandsUntilTheClockIsGivenBack)
{
    platform::testing::InjectHour(22);
    EXPECT_EQ(CurrentHour(), 22);
    platform::testing::InjectHour(25);
    EXPECT_EQ(CurrentHour(), 1);
    platform::testing::InjectHour(std::nullopt);
    EXPECT_LT(CurrentHour(), 24);
}

}  // namespace

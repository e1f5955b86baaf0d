/*
 * Checks the order in which Halt runs chained handlers, and that the chain stops when a handler
 * restores nothing. The handlers record themselves in a shared string, which each test clears
 * first.
 */
#include "platform/dos/exit_chain.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/rig.h"

namespace {

// Both are at namespace scope because handlers are plain functions without arguments and can reach
// no test locals.
std::string ran;
ExitProcedure displacedByFirst = nullptr;

void Second()
{
    ran += "second ";
}

void First()
{
    ran += "first ";
    ExitHandler = displacedByFirst;  // puts back the handler it displaced
}

TEST(ExitChainTest, HaltRunsTheChainThenClosesTheConsoleAndEndsWithTheCode)
{
    platform::testing::Rig rig;
    ran.clear();
    const int code = rig.Run([] {
        ExitHandler = Second;
        // Saved before First takes the slot; afterwards Second would be lost.
        displacedByFirst = ExitHandler;
        ExitHandler = First;
        Halt(7);
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(ran, "first second ");
    EXPECT_EQ(ExitHandler, nullptr);
    EXPECT_TRUE(rig.Display().Closed());
}

TEST(ExitChainTest, AHandlerThatDoesNotChainEndsTheChain)
{
    platform::testing::Rig rig;
    ran.clear();
    const int code = rig.Run([] {
        ExitHandler = Second;
        // First now puts back null, so Second, displaced from the slot, never runs.
        displacedByFirst = nullptr;
        ExitHandler = First;
        Halt(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ran, "first ");
}

}  // namespace

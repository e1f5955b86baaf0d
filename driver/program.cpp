#include "driver/program.h"

#include "driver/receiver_link.h"
#include "platform/console.h"
#include "platform/exit_chain.h"

namespace {

constexpr std::uint16_t CommandSettleMilliseconds = 500;

}  // namespace

void RunProgram()
{
    // Start-up order: the user interface's step (the monitor choice) and then
    // the station settings' step (loading CONFIG.DAT) run here, before the
    // main sequence.
    RunMainSequence();
}

void RunMainSequence()
{
    OpenReceiverPort();
    SendReceiverCommand("H1");
    SendReceiverCommand("X0");
    Pause(CommandSettleMilliseconds);
    SendReceiverCommand("H0");
    ClearScreen();
    MoveCursor(2, 5);
    WriteLine("RTTY Output mode disabled");
    Halt(0);
}

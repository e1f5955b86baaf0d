#include "driver/program.h"

#include "driver/receiver_link.h"
#include "platform/console.h"
#include "platform/exit_chain.h"
#include "settings/settings_loader.h"
#include "ui/monitor_choice.h"

namespace {

constexpr std::uint16_t CommandSettleMilliseconds = 500;

}  // namespace

void RunProgram()
{
    // The modules start in this fixed order, each once: the monitor choice
    // first, so everything drawn later uses the chosen scheme.
    ChooseMonitor();
    LoadStationSettings();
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

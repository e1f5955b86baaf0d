#include "driver/program.h"

#include "driver/receiver_link.h"
#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "settings/settings_loader.h"
#include "ui/monitor_choice.h"

namespace {

constexpr std::uint16_t CommandSettleMilliseconds = 500;
constexpr const char* CommandsNotTakenMessage = "Receiver did not take the commands";
constexpr const char* CommandsSent = "H1 X0 H0";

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
    const bool taken = ReceiverTookCommands();
    SayWhatWasSent(CommandsSent);
    if (!taken) {
        // The "<<<TIMEOUT>>>" lines stay on the screen; clearing it and
        // reporting success would tell the user the receiver was switched.
        WriteLine(CommandsNotTakenMessage);
        Halt(NotSwitchedExitCode);  // a script must be able to tell
    }
    ClearScreen();
    MoveCursor(2, 5);
    WriteLine("RTTY Output mode disabled");
    Halt(0);
}

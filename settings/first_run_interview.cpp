/*
 * Questions the user on the screen and puts each accepted answer into the shared ConfigBuffer; no
 * file is written here. Number prompts deliver their result through the shared EntryValue, so each
 * number is used before the next prompt replaces it. A refused answer repeats its own question
 * only, and ESC at either number halts the program with code 0.
 */
#include "settings/first_run_interview.h"

#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/time_of_day.h"
#include "settings/settings_loader.h"
#include "settings/station_settings.h"
#include "station/station_answers.h"
#include "ui/numeric_prompt.h"
#include "ui/screen.h"

namespace {

constexpr std::int16_t PortPromptRow = 10;  // screen row 11
constexpr std::int16_t HourPromptRow = 17;  // screen row 18

// ESC at a number prompt: the user chose to stop, and nothing was kept.
[[noreturn]] void LeaveTheInterview()
{
    SayWhatWasDone("ESC in the interview: nothing was written or sent");
    Halt(0);
}

}  // namespace

void RunFirstRunInterview()
{
    bool accepted = true;
    // An empty field needs no branch of its own: EntryValue is then 0, demo mode as a port and
    // midnight as an hour.
    bool empty = false;

    do {
        ClearScreen();
        SetColor(LightGreen, Foreground);
        WriteLine("System could not find Config.dat file.  Please answer these questions");
        WriteLine("about your system and Config.dat will be created for you...");
        InputNumber(0, PortPromptRow, EntryValue, accepted, empty, "your com port (eg 1 for COM1:, 0 for demo):");
        if (!accepted)
            LeaveTheInterview();
    } while (!IsPortAnswer(EntryValue));
    // The loop must refuse bad numbers before this narrowing: 256 cut to 8 bits would become port
    // 0.
    ConfigBuffer.ComPort = static_cast<std::uint8_t>(EntryValue);

    WriteLineEnd();
    SetColor(LightGreen, Foreground);
    CountedString model;
    do {
        WriteString("Enter receiver type (525 or 535):");
        ReadLine(model);
    } while (!ModelNamed(model.View()));
    SetReceiverType(ConfigBuffer, *ModelNamed(model.View()));

    if (AsksForMapUnit(ReceiverTypeOf(ConfigBuffer))) {
        WriteString("Do you have a KIWA MAP unit? (y=yes):");
        char mapUnit = 0;
        ReadChar(mapUnit);
        ConfigBuffer.HasMapUnit = (mapUnit == 'Y' || mapUnit == 'y') ? 1 : 0;
        WriteLineEnd();
    } else {
        // Set explicitly, because the buffer may hold another value from before the interview.
        ConfigBuffer.HasMapUnit = 0;
    }

    WriteLine("Now we will adjust the time offset so time is referenced to GMT.");
    WriteLine("Enter the hour only (not minutes) in GMT (eg if GMT = 16:47, enter 16.");
    // An hour no clock shows is asked again, as a port that cannot be used
    // is: the prompt comes back with an empty field.
    do {
        InputNumber(0, HourPromptRow, EntryValue, accepted, empty, "the");
        if (!accepted)
            LeaveTheInterview();
    } while (!IsGmtHourAnswer(EntryValue));
    // Plain difference without wrapping: 16 GMT at local hour 11 gives 5, and 3 at 22 gives -19.
    ConfigBuffer.GmtOffset = GmtOffsetFor(EntryValue, CurrentHour());
}

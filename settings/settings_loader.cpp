#include "settings/settings_loader.h"

#include <cstddef>

#include "platform/dos/console.h"
#include "platform/dos/record_file.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/io_result.h"
#include "settings/first_run_interview.h"
#include "settings/station_settings.h"
#include "ui/error_reporter.h"
#include "ui/keyboard.h"

namespace {

// The port and the model: what the program acts on.
constexpr std::uint16_t BytesThatDriveTheRun = 3;

RecordFile ConfigFile;
// How many leading bytes of ConfigBuffer hold settings: read from the file,
// or answered in the interview. The rest keep their initial zeros.
std::uint16_t SettingsBytesKnown = 0;

}  // namespace

ConfigRecord ConfigBuffer{};
std::int16_t EntryValue = 0;

void ReadOrCreateConfig(std::int16_t& code)
{
    std::uint8_t answer = 0;
    AssignFile(ConfigFile, "CONFIG.DAT");
    do {
        OpenRecordFile(ConfigFile, ConfigRecordSize);
        code = LastIoResult();
        if (code == IoFileNotFound) {
            RunFirstRunInterview();
            SettingsBytesKnown = ConfigRecordSize;
            // No result is looked at until the file has been opened again, so
            // the code is that of the last of these steps that failed.
            CreateRecordFile(ConfigFile, ConfigRecordSize);
            WriteRecords(ConfigFile, &ConfigBuffer, 1);
            CloseFile(ConfigFile);
            OpenRecordFile(ConfigFile, ConfigRecordSize);
            code = LastIoResult();
        }
        ReportIoError(false, answer, code);
    } while (code != 0 && answer != KeyEsc);
}

void LoadStationSettings()
{
    std::int16_t code = 0;
    std::uint8_t answer = 0;
    SettingsBytesKnown = 0;
    ReadOrCreateConfig(code);
    if (code == 0) {
        std::uint16_t bytesRead = 0;
        ReadRecords(ConfigFile, &ConfigBuffer, 1, &bytesRead);
        code = LastIoResult();
        if (bytesRead > SettingsBytesKnown)
            SettingsBytesKnown = bytesRead;
        ReportIoError(false, answer, code);
    }

    StationSettings.ComPort = ConfigBuffer.ComPort;
    StationSettings.HasMapUnit = ConfigBuffer.HasMapUnit;
    StationSettings.ReceiverType = ReceiverTypeOf(ConfigBuffer);
    StationSettings.GmtOffset = ConfigBuffer.GmtOffset;

    if (IsOpen(ConfigFile))
        CloseFile(ConfigFile);

    // Without a port and a model that were read or answered, the run would
    // act on made-up values and report a success that never happened.
    if (SettingsBytesKnown < BytesThatDriveTheRun) {
        WriteLine("Station settings could not be loaded from CONFIG.DAT");
        SayWhatWasDone("the station settings could not be loaded from CONFIG.DAT: nothing was sent");
        Halt(NotSwitchedExitCode);
    }
}

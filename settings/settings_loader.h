#pragma once

// Loading the station settings from CONFIG.DAT, the settings module's
// start-up step. A missing file is made through the first-run interview;
// every other file error is shown and the open tried again until it
// succeeds or the user gives up with ESC.

#include <cstdint>

#include "station/config_record.h"

// Fills StationSettings and leaves CONFIG.DAT closed. Ends the program when
// the user leaves the interview with ESC, or when no settings could be had.
void LoadStationSettings();

// Opens CONFIG.DAT, creating it through the interview when it is missing.
// On return with code 0 the file is open at its first byte; any other code
// means the user gave up with ESC.
void ReadOrCreateConfig(std::int16_t& code);

// The loader's state, shared with the interview for the time of the loading.
extern ConfigRecord ConfigBuffer;
extern std::int16_t EntryValue;

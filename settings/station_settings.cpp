#include "settings/station_settings.h"

// Demonstration mode with the newer receiver, until the settings are loaded.
StationSettingsValues StationSettings{0, 0, 535, 0};

/*
 * Holds the program's one settings object, all zeros until start-up fills it.
 */
#include "settings/station_settings.h"

StationSettingsValues StationSettings{};

#pragma once

// The station's settings, set once during start-up and only read afterwards.

#include "station/station_values.h"

extern StationSettingsValues StationSettings;

#pragma once

// The PC's text screen: 80 columns of 25 rows, for every layer and, through
// platform/dos/console.h, for the system's modules.

namespace platform {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;

}  // namespace platform

#pragma once

// The messages of the file result codes, as the error block shows them
// ("Error #   5 File access denied"). Rules only, with no state and nothing
// of the platform, so the shared host words the faults of --show and
// --setup the same way.

#include <array>
#include <cstdint>
#include <string_view>

struct ErrorMessage {
    std::int16_t code;
    std::string_view message;
};

// MS-DOS function errors (1-17), the file layer's own codes (100-106) and
// the MS-DOS critical errors 0-12 plus 150 (150-162), by number, as the
// error block shows them (the file services name them in
// platform/runtime/io_codes.h).
inline constexpr std::array<ErrorMessage, 30> ErrorMessages{{
    {1, "Invalid function Error"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk Error"},
    {101, "Disk Write Error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
}};

inline constexpr std::string_view UndefinedError = "Undefined error";

// The code is right-aligned in this many columns behind "Error #".
inline constexpr int ErrorCodeWidth = 4;

// The message for `code`; "Undefined error" for a code the table lacks.
constexpr std::string_view IoErrorMessage(std::int16_t code)
{
    for (const ErrorMessage& entry : ErrorMessages) {
        if (entry.code == code)
            return entry.message;
    }
    return UndefinedError;
}

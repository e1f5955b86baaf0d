#pragma once

// The messages of the file result codes, as the error block shows them
// ("Error #   5 File access denied"). Rules only, with no state, so the
// start-up words the faults of --show and --setup the same way.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/dos/io_result.h"

struct ErrorMessage {
    std::int16_t code;
    std::string_view message;
};

// MS-DOS function errors (1-17), the file layer's own codes (100-106) and
// the MS-DOS critical errors 0-12 plus 150 (150-162), by the names the file
// services give them.
inline constexpr std::array<ErrorMessage, 30> ErrorMessages{{
    {IoInvalidFunction, "Invalid function Error"},
    {IoFileNotFound, "File not found"},
    {IoPathNotFound, "Path not found"},
    {IoTooManyOpenFiles, "Too many open files"},
    {IoAccessDenied, "File access denied"},
    {IoInvalidHandle, "Invalid file handle"},
    {IoInvalidAccessCode, "Invalid file access code"},
    {IoInvalidDrive, "Invalid drive number"},
    {IoCannotRemoveCurrentDirectory, "Cannot remove current directory"},
    {IoCannotRenameAcrossDrives, "Cannot rename across drives"},
    {IoDiskRead, "Disk Error"},
    {IoDiskWrite, "Disk Write Error"},
    {IoFileNotAssigned, "File not assigned"},
    {IoFileNotOpen, "File not open"},
    {IoFileNotOpenForInput, "File not open for input"},
    {IoFileNotOpenForOutput, "File not open for output"},
    {IoInvalidNumericFormat, "Invalid numeric format"},
    {IoWriteProtected, "Disk is write protected"},
    {IoUnknownUnit, "Unknown unit"},
    {IoDriveNotReady, "Drive not ready"},
    {IoUnknownCommand, "Unknown command"},
    {IoCrcError, "CRC error in data"},
    {IoBadRequestLength, "Bad drive request structure length"},
    {IoSeekError, "Disk seek error"},
    {IoUnknownMedia, "Unknown media type"},
    {IoSectorNotFound, "Sector not found"},
    {IoPrinterOutOfPaper, "Printer out of paper"},
    {IoDeviceWriteFault, "Device write fault"},
    {IoDeviceReadFault, "Device read fault"},
    {IoGeneralFailure, "Hardware failure"},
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

#pragma once

// The result codes of the file services, as LastIoResult reports them and
// the error reporter shows them: MS-DOS function error numbers (1 to 18),
// codes of the file layer itself (100 to 106) and MS-DOS critical-error
// numbers plus 150 (150 to 162). One table for the face (through
// platform/dos/io_result.h) and for the host's errors that come to them.

#include <cstdint>

inline constexpr std::int16_t IoInvalidFunction = 1;
inline constexpr std::int16_t IoFileNotFound = 2;
inline constexpr std::int16_t IoPathNotFound = 3;
inline constexpr std::int16_t IoTooManyOpenFiles = 4;
inline constexpr std::int16_t IoAccessDenied = 5;
inline constexpr std::int16_t IoInvalidHandle = 6;
inline constexpr std::int16_t IoInvalidAccessCode = 12;
inline constexpr std::int16_t IoInvalidDrive = 15;
inline constexpr std::int16_t IoCannotRemoveCurrentDirectory = 16;
inline constexpr std::int16_t IoCannotRenameAcrossDrives = 17;
inline constexpr std::int16_t IoDiskRead = 100;  // fewer records read than asked
inline constexpr std::int16_t IoDiskWrite = 101;  // fewer records written than asked
inline constexpr std::int16_t IoFileNotAssigned = 102;
inline constexpr std::int16_t IoFileNotOpen = 103;
inline constexpr std::int16_t IoFileNotOpenForInput = 104;
inline constexpr std::int16_t IoFileNotOpenForOutput = 105;
inline constexpr std::int16_t IoInvalidNumericFormat = 106;
inline constexpr std::int16_t IoWriteProtected = 150;
inline constexpr std::int16_t IoUnknownUnit = 151;
inline constexpr std::int16_t IoDriveNotReady = 152;
inline constexpr std::int16_t IoUnknownCommand = 153;
inline constexpr std::int16_t IoCrcError = 154;
inline constexpr std::int16_t IoBadRequestLength = 155;
inline constexpr std::int16_t IoSeekError = 156;
inline constexpr std::int16_t IoUnknownMedia = 157;
inline constexpr std::int16_t IoSectorNotFound = 158;
inline constexpr std::int16_t IoPrinterOutOfPaper = 159;
inline constexpr std::int16_t IoDeviceWriteFault = 160;
inline constexpr std::int16_t IoDeviceReadFault = 161;
inline constexpr std::int16_t IoGeneralFailure = 162;  // shown as "Hardware failure"

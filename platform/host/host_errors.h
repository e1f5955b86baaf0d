#pragma once

// Result codes of the file services, as LastIoResult reports them: MS-DOS
// function error numbers (1 to 18), codes of the file layer itself (100 to
// 106) and MS-DOS critical-error numbers plus 150 (150 to 162). Host errors
// come to these codes through one table.

#include <cstdint>

inline constexpr std::int16_t IoFileNotFound = 2;
inline constexpr std::int16_t IoPathNotFound = 3;
inline constexpr std::int16_t IoTooManyOpenFiles = 4;
inline constexpr std::int16_t IoAccessDenied = 5;
inline constexpr std::int16_t IoInvalidHandle = 6;
inline constexpr std::int16_t IoDiskRead = 100;  // fewer records read than asked
inline constexpr std::int16_t IoDiskWrite = 101;  // fewer records written than asked
inline constexpr std::int16_t IoFileNotAssigned = 102;
inline constexpr std::int16_t IoFileNotOpen = 103;
inline constexpr std::int16_t IoFileNotOpenForInput = 104;
inline constexpr std::int16_t IoFileNotOpenForOutput = 105;
inline constexpr std::int16_t IoWriteProtected = 150;
inline constexpr std::int16_t IoDriveNotReady = 152;
inline constexpr std::int16_t IoDeviceWriteFault = 160;
inline constexpr std::int16_t IoDeviceReadFault = 161;
inline constexpr std::int16_t IoGeneralFailure = 162;  // shown as "Hardware failure"

// The character a text file reads as at its end (Ctrl-Z).
inline constexpr char EndOfTextFile = 26;

namespace platform {

// The step a host error interrupted: some errors mean different things
// while opening a file and while moving its bytes.
enum class HostStep { Open, Read, Write };

std::int16_t DosCodeForHostError(int hostError, HostStep step);

}  // namespace platform

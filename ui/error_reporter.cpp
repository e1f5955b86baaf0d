/*
 * Turns an I/O result code into a message, shows it and waits for a key, which goes back to the
 * caller in `answer`. ReportIoError finds the text and hands it to ShowErrorPrompt, which also
 * serves callers with a text of their own. What the key means is left to the caller.
 */
#include "ui/error_reporter.h"

#include <array>
#include <string_view>

#include "platform/dos/console.h"
#include "platform/dos/io_result.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

constexpr std::int16_t NoError = 0;
// The code is right-aligned in this many columns behind "Error #".
constexpr int CodeWidth = 4;

struct ErrorMessage {
    std::int16_t code;
    std::string_view message;
};

// MS-DOS function errors (1-17), the file layer's own codes (100-106) and
// the MS-DOS critical errors 0-12 plus 150 (150-162), by the names the file
// services give them.
constexpr std::array<ErrorMessage, 30> ErrorMessages{{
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

constexpr std::string_view UndefinedError = "Undefined error";

}  // namespace

void ReportIoError(bool hideCancel, std::uint8_t& answer, std::int16_t code)
{
    // Without an error `answer` is not touched, so the caller must give it a value beforehand if
    // it looks at it afterwards.
    if (code == NoError)
        return;

    // Stands unless an entry matches, so an unlisted code is still shown with its number.
    std::string_view message = UndefinedError;
    for (const ErrorMessage& entry : ErrorMessages) {
        if (entry.code == code) {
            message = entry.message;
            break;
        }
    }
    ShowErrorPrompt(code, CountedString(message), hideCancel, answer);
}

void ShowErrorPrompt(std::int16_t code, CountedString message, bool hideCancel, std::uint8_t& answer)
{
    DoScreenAction(ClearToEndOfScreen);
    WriteLineEnd();
    Beep();

    SetColor(LightRed, Foreground);
    WriteString("Error #");
    // Code 5 is padded with three blanks: "Error #   5 " and then the message.
    WriteInteger(code, CodeWidth);
    WriteChar(' ');
    WriteString(message);
    WriteLineEnd();

    // The colour stays light gray on return; the one in use before the prompt is not restored.
    SetColor(LightGray, Foreground);
    WriteLineEnd();
    WriteString("Type <SPACE> to continue");
    // Only the hint depends on this. The key is read the same way, so an Escape still reaches the
    // caller when the hint is hidden.
    if (!hideCancel)
        WriteString(" <ESC> to cancel command");

    answer = ReadKeyCode();
    WriteLineEnd();
    // Callers then need to compare letters in upper case only.
    answer = FoldToUpperCase(answer);
}

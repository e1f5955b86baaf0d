#include "ui/error_reporter.h"

#include <array>
#include <string_view>

#include "platform/dos/console.h"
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
// the MS-DOS critical errors 0-12 plus 150 (150-162).
constexpr std::array<ErrorMessage, 30> ErrorMessages{{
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

constexpr std::string_view UndefinedError = "Undefined error";

std::uint8_t UpperCase(std::uint8_t key)
{
    if (key >= 'a' && key <= 'z')
        return static_cast<std::uint8_t>(key - 'a' + 'A');
    return key;
}

}  // namespace

void ReportIoError(bool hideCancel, std::uint8_t& answer, std::int16_t code)
{
    if (code == NoError)
        return;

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
    WriteInteger(code, CodeWidth);
    WriteChar(' ');
    WriteString(message);
    WriteLineEnd();

    SetColor(LightGray, Foreground);
    WriteLineEnd();
    WriteString("Type <SPACE> to continue");
    if (!hideCancel)
        WriteString(" <ESC> to cancel command");

    answer = ReadKeyCode();
    WriteLineEnd();
    answer = UpperCase(answer);
}

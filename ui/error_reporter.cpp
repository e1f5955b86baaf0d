/*
 * Prints an error block for a failed file operation and waits for a key; ReportIoError returns
 * early on code 0 and otherwise looks up the message and hands over to ShowErrorPrompt.
 */
#include "ui/error_reporter.h"

#include "platform/dos/console.h"
#include "platform/dos/io_result.h"
#include "station/io_error_messages.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

constexpr std::int16_t NoError = 0;

}  // namespace

void ReportIoError(bool hideCancel, std::uint8_t& answer, std::int16_t code)
{
    if (code == NoError)
        return;

    ShowErrorPrompt(code, CountedString(IoErrorMessage(code)), hideCancel, answer);
}

void ShowErrorPrompt(std::int16_t code, CountedString message, bool hideCancel, std::uint8_t& answer)
{
    DoScreenAction(ClearToEndOfScreen);
    // Moves off the row in use, so text left of the cursor stays readable above the block.
    WriteLineEnd();
    Beep();

    SetColor(LightRed, Foreground);
    WriteString("Error #");
    WriteInteger(code, ErrorCodeWidth);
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
    answer = FoldToUpperCase(answer);
}

#include "ui/monitor_choice.h"

#include "platform/dos/console.h"
#include "platform/dos/text_file.h"
#include "platform/dos/io_result.h"
#include "ui/error_reporter.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

TextFile MonitorFile;
// Receives the answer to the question, and is what the file stores.
std::uint8_t MonitorChoice = 0;

}  // namespace

void StatusPrompt(CountedString question, std::uint8_t& answer, bool alarm, std::int16_t number)
{
    MoveCursor(1, 1);
    ClearToLineEnd();
    if (alarm) {
        SetColor(LightRed, Foreground);
        Beep();
        while (KeyWaiting())
            answer = ReadKeyCode();
    } else {
        SetColor(LightGreen, Foreground);
    }
    WriteString(question);
    if (number > 0) {
        WriteString(" [");
        WriteInteger(number);
        WriteString("]");
    }
    // The cursor waits right behind the question, where the answer is expected.
    answer = FoldToUpperCase(ReadKeyCode());
    SetColor(LightGray, Foreground);
}

void ChooseMonitor()
{
    // The key that answers an error block: the choice made before the block
    // stays the choice.
    std::uint8_t answer = 0;
    UseColor = 0;
    AssignText(MonitorFile, "@MONITOR.DAT");
    OpenTextForReading(MonitorFile);
    if (LastIoResult() == 0) {
        // A failed read gives the end-of-file character: monochrome. Its code
        // is shown here, where it happened, and not left for CONFIG.DAT's open.
        char stored = 0;
        ReadTextChar(MonitorFile, stored);
        MonitorChoice = static_cast<std::uint8_t>(stored);
        ReportIoError(true, answer, LastIoResult());
        CloseText(MonitorFile);
        ReportIoError(true, answer, LastIoResult());
    } else {
        CreateText(MonitorFile);
        LastIoResult();  // a failed creation shows in the write and the close below
        ClearScreen();
        StatusPrompt("To use color in this program, type 'C' otherwise hit ENTER", MonitorChoice, false, 0);
        WriteTextChar(MonitorFile, static_cast<char>(MonitorChoice));
        ReportIoError(true, answer, LastIoResult());
        CloseText(MonitorFile);
        ReportIoError(true, answer, LastIoResult());
    }
    if (MonitorChoice == ColorChoice)
        UseColor = 1;
}

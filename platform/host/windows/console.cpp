/*
 * Shows the emulated PC screen in a console buffer of its own and feeds console key records into
 * the key buffer. Open saves the state of the starting buffer and switches to the new one; Show
 * then redraws the whole picture at each call. Close gives the starting buffer back first and only
 * then prints the last picture into it. The destructor gives back too, without printing, and
 * `closed_` makes sure that this happens once.
 */
#include "platform/host/windows/console.h"

#include <algorithm>
#include <string>

#include "platform/console/cp437.h"
#include "platform/host/windows/console_keys.h"

namespace platform::windows {
namespace {

constexpr COORD PcScreenSize{ScreenColumns, ScreenRows};
// The edges are inclusive, so 80 x 25 is columns 0 to 79 and rows 0 to 24.
constexpr SMALL_RECT PcScreenWindow{0, 0, ScreenColumns - 1, ScreenRows - 1};

// Ctrl+C is left to the console, which hands it to the control handler;
// line editing, echo, mouse and quick-edit selection are off.
constexpr DWORD PcKeyboardMode = ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS;

// Writes at the buffer's cursor in its current text attribute, so callers set the colour before
// the text. A failed write is ignored.
void Write(HANDLE buffer, const std::wstring& text)
{
    DWORD written = 0;
    WriteConsoleW(buffer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

std::unique_ptr<HostConsole> HostConsole::Open(bool keysFromConsole)
{
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output == nullptr || output == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(output, &info) == 0)
        return nullptr;
    std::unique_ptr<HostConsole> console(new HostConsole);
    // On failure the destructor of `console` runs GiveBack, which copes with a takeover that
    // stopped halfway.
    if (!console->TakeOver(output, keysFromConsole))
        return nullptr;
    return console;
}

bool HostConsole::TakeOver(HANDLE output, bool keysFromConsole)
{
    // Saved before anything can fail, because GiveBack restores from these fields even when no
    // screen buffer was made.
    original_ = output;
    GetConsoleScreenBufferInfo(original_, &originalInfo_);
    GetConsoleCursorInfo(original_, &originalCursor_);
    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) {
        screen_ = nullptr;
        return false;
    }
    // Sized before it is made active, so the console does not first show it at another size.
    SizeForPcScreen();
    if (SetConsoleActiveScreenBuffer(screen_) == 0) {
        CloseHandle(screen_);
        screen_ = nullptr;
        return false;
    }
    if (keysFromConsole) {
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        // `input_` is set only when the old mode was read and the new one accepted. Otherwise it
        // stays null, Poll returns false and GiveBack leaves the input mode alone.
        if (GetConsoleMode(input, &originalInputMode_) != 0 && SetConsoleMode(input, PcKeyboardMode) != 0)
            input_ = input;
    }
    return true;
}

void HostConsole::SizeForPcScreen()
{
    // A buffer cannot be smaller than its window: a larger window shrinks
    // first. A display that cannot show 25 rows keeps a smaller window,
    // which scrolls with the cursor.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(screen_, &info) != 0) {
        const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
        const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
        if (width > ScreenColumns || height > ScreenRows) {
            // A 120 x 30 window shrinks to 80 x 25, and a 100 x 20 one to 80 x 20; neither side
            // grows here, as the buffer may still be too small.
            const SMALL_RECT fitting{0, 0, static_cast<SHORT>(std::min<SHORT>(width, ScreenColumns) - 1),
                                     static_cast<SHORT>(std::min<SHORT>(height, ScreenRows) - 1)};
            SetConsoleWindowInfo(screen_, TRUE, &fitting);
        }
    }
    SetConsoleScreenBufferSize(screen_, PcScreenSize);
    // Comes after the buffer is resized, since a window cannot be larger than its buffer.
    SetConsoleWindowInfo(screen_, TRUE, &PcScreenWindow);
}

HostConsole::~HostConsole()
{
    GiveBack();
}

void HostConsole::Show(const TextScreen& screen)
{
    if (closed_)
        return;
    DrawCells(screen, cells_);
    // A copy, because WriteConsoleOutputW overwrites the rectangle with the area it actually
    // wrote.
    SMALL_RECT region = PcScreenWindow;
    WriteConsoleOutputW(screen_, cells_.data(), PcScreenSize, COORD{0, 0}, &region);
    // TextScreen counts from 1 and the console from 0: column 1, row 1 becomes {0, 0}.
    SetConsoleCursorPosition(screen_, COORD{static_cast<SHORT>(screen.CursorColumn() - 1),
                                            static_cast<SHORT>(screen.CursorRow() - 1)});
}

void HostConsole::Bell()
{
    // Written through the console's processed output, BEL sounds the bell
    // and draws nothing.
    if (!closed_)
        Write(screen_, L"\a");
}

// Prints the rows above ResumeRow as ordinary console output, so they scroll into the starting
// buffer like any program's text. Rows are cut to the width of that buffer if it is narrower than
// 80 columns.
void HostConsole::PrintFinalScreen(const TextScreen& screen)
{
    const int width = std::min<int>(ScreenColumns, originalInfo_.dwSize.X);
    const int resumeRow = ResumeRow(screen);
    for (int row = 1; row < resumeRow; ++row) {
        const int lastColumn = std::min(LastShowingColumn(screen, row), width);
        std::wstring text;
        // No attribute equals -1, so the first cell always sets its colour. Text is gathered while
        // the colour stays the same: "AB" in 7 followed by "C" in 4 is written as "AB", then "C".
        int current = -1;
        for (int column = 1; column <= lastColumn; ++column) {
            const Cell& cell = screen.At(column, row);
            if (cell.attribute != current) {
                Write(original_, text);
                text.clear();
                SetConsoleTextAttribute(original_, cell.attribute);
                current = cell.attribute;
            }
            text.push_back(static_cast<wchar_t>(Cp437ToUnicode(cell.character)));
        }
        Write(original_, text);
        // Restored before the line break, so that a row scrolled in is not filled with the last
        // cell's colour.
        SetConsoleTextAttribute(original_, originalInfo_.wAttributes);
        // A row that reached the buffer's last column has wrapped already.
        CONSOLE_SCREEN_BUFFER_INFO after{};
        // An empty row also leaves the cursor at column 0, but without having wrapped; the test on
        // `lastColumn` makes sure it still gets its line break.
        const bool wrapped = lastColumn > 0 && GetConsoleScreenBufferInfo(original_, &after) != 0 &&
                             after.dwCursorPosition.X == 0;
        if (!wrapped)
            Write(original_, L"\r\n");
    }
}

void HostConsole::Close(const TextScreen& screen)
{
    if (closed_)
        return;
    GiveBack();
    PrintFinalScreen(screen);
}

void HostConsole::GiveBack()
{
    if (closed_)
        return;
    closed_ = true;
    if (screen_ != nullptr) {
        // The starting buffer becomes active before the program's own buffer is closed, and its
        // window is put back where it was.
        SetConsoleActiveScreenBuffer(original_);
        SetConsoleWindowInfo(original_, TRUE, &originalInfo_.srWindow);
        CloseHandle(screen_);
        screen_ = nullptr;
    }
    SetConsoleTextAttribute(original_, originalInfo_.wAttributes);
    SetConsoleCursorInfo(original_, &originalCursor_);
    if (input_ != nullptr)
        SetConsoleMode(input_, originalInputMode_);
}

// Moves waiting key records into `buffer` without blocking. False means there are no console keys
// or a console call failed; true may still mean that no key came.
bool HostConsole::Poll(KeyBuffer& buffer, bool)
{
    if (input_ == nullptr)
        return false;
    while (!buffer.Full()) {
        DWORD pending = 0;
        if (GetNumberOfConsoleInputEvents(input_, &pending) == 0)
            return false;  // the console has gone
        // ReadConsoleInputW blocks on an empty queue, so it is called only when a record is
        // pending.
        if (pending == 0)
            break;
        INPUT_RECORD record{};
        DWORD read = 0;
        if (ReadConsoleInputW(input_, &record, 1, &read) == 0)
            return false;
        if (read == 0 || record.EventType != KEY_EVENT)
            continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (const auto pcKey = PcKeyFor(key)) {
            // A key held down comes as one record with a repeat count.
            const WORD repeats = std::max<WORD>(key.wRepeatCount, 1);
            // Repeats that no longer fit are dropped, as their record has already been read;
            // records not yet read stay in the console's queue for a later call.
            for (WORD count = 0; count < repeats && !buffer.Full(); ++count)
                buffer.Push(*pcKey);
        }
    }
    return true;
}

}  // namespace platform::windows

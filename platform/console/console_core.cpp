#include "platform/console/console_core.h"

#include "platform/console/control_characters.h"
#include "platform/pc/machine.h"
#include "platform/runtime/break_request.h"
#include "platform/runtime/exit_status.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/runtime.h"

namespace platform {
namespace {

constexpr Microseconds RefreshInterval = 40'000;  // keeps a busy screen watchable
// How often a program that does not wait still looks at the devices: Ctrl+C,
// a resize or a stop request acts within this much of its arrival.
constexpr Microseconds AttendInterval = 10'000;

}  // namespace

Console::Console(Display& display, Keyboard& keyboard, pc::Machine& machine, Clock& clock)
    : display_(display), keyboard_(keyboard), machine_(machine), clock_(clock)
{
}

void Console::Step()
{
    CheckBreak();
    machine_.Service();
    if (clock_.Now() - attendedAt_ >= AttendInterval)
        Attend();
    if (screen_.Version() != shownVersion_ && clock_.Now() - shownAt_ >= RefreshInterval)
        Refresh();
}

void Console::Attend(WaitResult afterWait)
{
    attendedAt_ = clock_.Now();
    if (closed_)
        return;
    display_.Attend();
    // A key typed now is taken in as the PC's keyboard takes it, into the
    // buffer; a Ctrl-Break among the keys acts at once.
    constexpr WaitResult KeyboardEntry = 1;  // the keyboard's descriptor comes first in the waits
    if (keyboard_.BreakDescriptor() != NoWaitHandle && (afterWait & KeyboardEntry) != 0) {
        keyboard_.Poll(keys_, false);
        CheckBreak();
    }
}

void Console::Refresh()
{
    if (closed_)
        return;
    display_.Show(screen_);
    shownVersion_ = screen_.Version();
    shownAt_ = clock_.Now();
}

void Console::Pause(std::uint16_t milliseconds)
{
    // From the call: what the console does first (showing the screen, say)
    // is part of the pause, not added to it.
    const Microseconds deadline = clock_.Now() + Microseconds{milliseconds} * 1000;
    // As every console call begins, but the keys are left to the wait below.
    CheckBreak();
    machine_.Service();
    Refresh();
    // Woken by Ctrl+C or what the display must follow, as well as by the
    // devices: a key typed before the pause ends its first wait at once.
    bool waited = false;
    while (clock_.Now() < deadline) {
        const WaitResult found = machine_.IdleUntil(deadline, keyboard_.BreakDescriptor(), display_.EventDescriptor());
        waited = true;
        CheckBreak();
        Attend(found);
    }
    if (!waited)
        Attend();
}

bool Console::KeyAvailable()
{
    Step();
    if (pendingScanCode_ || !keys_.Empty())
        return true;
    keyboard_.Poll(keys_, false);
    CheckBreak();
    return !keys_.Empty();
}

std::uint8_t Console::ReadRawKey()
{
    Step();
    if (pendingScanCode_) {
        const std::uint8_t scanCode = *pendingScanCode_;
        pendingScanCode_.reset();
        return scanCode;
    }
    while (keys_.Empty()) {
        const bool open = keyboard_.Poll(keys_, true);
        CheckBreak();  // a Ctrl-Break typed behind the keys acts before them
        if (!keys_.Empty())
            break;
        if (!open)
            EndOfInput();
        Refresh();
        machine_.IdleUntil(Forever, keyboard_.WaitDescriptor(), display_.EventDescriptor());
        Step();
        Attend();  // woken by a resize or a stop request, say
    }
    const RawKey key = keys_.Pop();
    if (key.character == 0)
        pendingScanCode_ = key.scanCode;
    return key.character;
}

void Console::EndOfInput()
{
    DeferDiagnostic("rttyoff: standard input ended while the program was waiting for a key");
    Halt(BreakExitCode);
}

void Console::WriteChar(char character)
{
    Step();
    Put(character);
}

void Console::WriteText(std::string_view text)
{
    Step();
    for (char character : text)
        Put(character);
}

void Console::Put(char character)
{
    switch (character) {
    case ControlCharacter::Bell:
        Refresh();
        if (!closed_)
            display_.Bell();
        break;
    case ControlCharacter::Backspace:
        screen_.Backspace();
        break;
    case ControlCharacter::LineFeed:
        screen_.LineFeed();
        break;
    case ControlCharacter::CarriageReturn:
        screen_.CarriageReturn();
        break;
    default:
        screen_.PutGlyph(static_cast<std::uint8_t>(character));
        break;
    }
}

void Console::EraseLeft()
{
    const int column = screen_.CursorColumn();
    const int row = screen_.CursorRow();
    if (column > 1) {
        screen_.Backspace();
        screen_.PutGlyph(' ');
        screen_.Backspace();
    } else if (row > 1) {
        // The echo had wrapped: the character to erase ends the row above.
        screen_.MoveCursor(ScreenColumns, row - 1);
        screen_.PutGlyph(' ');
        screen_.MoveCursor(ScreenColumns, row - 1);
    }
}

std::size_t Console::ReadLine(std::span<char> line)
{
    constexpr std::uint8_t FirstPrintable = 32;
    std::size_t length = 0;
    for (;;) {
        const std::uint8_t key = ReadRawKey();
        if (key == 0) {
            ReadRawKey();  // an extended key does not edit a typed line
            continue;
        }
        if (key == ControlCharacter::CarriageReturn) {
            screen_.LineEnd();
            return length;
        }
        if (key == ControlCharacter::Backspace) {
            if (length > 0) {
                --length;
                EraseLeft();
            }
            continue;
        }
        if (key < FirstPrintable)
            continue;
        if (length < line.size()) {
            line[length++] = static_cast<char>(key);
            screen_.PutGlyph(key);
        } else {
            display_.Bell();
        }
    }
}

void Console::Close()
{
    if (closed_)
        return;
    display_.Close(screen_);
    closed_ = true;
}

}  // namespace platform

// A small program for the terminal tests: draws every code page 437 glyph
// and every text attribute through the console, then shows each key it
// reads as the numbers ReadRawKey gave. '$' ends it, '!' rings the bell.
// With --terminal-library=NAME the console loads that library for terminfo:
// one that is not there stands for a host that lacks it.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console/console_core.h"
#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "platform/host/start_up.h"
#include "platform/runtime/runtime.h"

namespace {

// The library the console asks for, and the one the probe gives it instead.
constexpr std::string_view TerminfoLibrary = "libtinfo.so.6";
const char* terminalLibrary = nullptr;

constexpr int GlyphsPerRow = 32;
constexpr int FirstGlyphRow = 1;       // rows 1-8: bytes 00h-FFh
constexpr int FirstAttributeRow = 10;  // rows 10-17: one row per background
constexpr int KeyRow = 20;
constexpr int StatusRow = 25;
constexpr int ScreenEdgeColumn = 80;  // a mark at the top-right corner
constexpr int Foregrounds = 16;
constexpr int Backgrounds = 8;
constexpr std::uint8_t BlinkForeground = 16;  // SetForeground's blink bit
constexpr std::uint8_t NormalForeground = 7;
constexpr std::uint8_t AttributeSample = 'X';
constexpr std::uint8_t EndKey = '$';
constexpr std::uint8_t BellKey = '!';

void DrawGlyphs()
{
    // Straight into the screen: bytes such as 07h and 0Ah are glyphs here,
    // not the bell and a line end as on the text channel.
    platform::TextScreen& screen = platform::CurrentConsole().Screen();
    for (int byte = 0; byte < 256; ++byte) {
        screen.MoveCursor(1 + byte % GlyphsPerRow, FirstGlyphRow + byte / GlyphsPerRow);
        screen.PutGlyph(static_cast<std::uint8_t>(byte));
    }
}

// Background b, foreground f and blink at row 10 + b, column 1 + f (+ 16 blinking).
void DrawAttributes()
{
    for (int background = 0; background < Backgrounds; ++background) {
        SetBackground(static_cast<std::uint8_t>(background));
        for (int blink = 0; blink < 2; ++blink) {
            for (int foreground = 0; foreground < Foregrounds; ++foreground) {
                MoveCursor(1 + foreground + blink * Foregrounds, FirstAttributeRow + background);
                SetForeground(static_cast<std::uint8_t>(foreground + blink * BlinkForeground));
                WriteChar(static_cast<char>(AttributeSample));
            }
        }
    }
    SetBackground(0);
    SetForeground(NormalForeground);
}

void ShowKey(long count, std::uint8_t character, int scanCode)
{
    MoveCursor(1, KeyRow);
    ClearToLineEnd();
    WriteString("key ");
    WriteInteger(count);
    WriteString(": ");
    WriteInteger(character);
    if (scanCode >= 0) {
        WriteChar(' ');
        WriteInteger(scanCode);
    }
}

}  // namespace

// The console loads terminfo's library with dlopen. In the probe this
// dlopen stands in for the C library's: with --terminal-library=NAME it
// opens NAME in that library's place, and everything else as asked.
extern "C" void* dlopen(const char* file, int mode) noexcept
{
    using Open = void* (*)(const char*, int);
    static const auto library = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (library == nullptr)
        std::abort();
    if (terminalLibrary != nullptr && file != nullptr && std::string_view(file).ends_with(TerminfoLibrary))
        file = terminalLibrary;
    return library(file, mode);
}

int main(int argc, char** argv)
{
    // The probe's own option is taken out before the program's command line is read.
    constexpr std::string_view LibraryOption = "--terminal-library=";
    if (argc > 1 && std::string_view(argv[1]).starts_with(LibraryOption)) {
        terminalLibrary = argv[1] + LibraryOption.size();
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    platform::StartUp(argc, argv);
    ClearScreen();
    DrawGlyphs();
    DrawAttributes();
    MoveCursor(ScreenEdgeColumn, 1);
    WriteChar('<');
    MoveCursor(1, StatusRow);
    WriteString("probe ready");
    MoveCursor(1, KeyRow);
    for (long count = 1;; ++count) {
        const std::uint8_t character = ReadRawKey();
        const int scanCode = character == 0 ? ReadRawKey() : -1;
        ShowKey(count, character, scanCode);
        if (character == EndKey)
            Halt(0);
        if (character == BellKey)
            WriteChar(ControlCharacter::Bell);
    }
}

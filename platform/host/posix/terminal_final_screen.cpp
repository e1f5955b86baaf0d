#include "platform/host/posix/terminal_final_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <term.h>  // tputs; its capability macros take names such as "columns"

#include "platform/console/cp437.h"

namespace platform::posix {
namespace {

int PutTerminalCharacter(int character)
{
    return std::putchar(character);
}

// A terminfo string capability, or null when the terminal lacks it.
const char* Capability(const char* name)
{
    const char* value = tigetstr(name);
    return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void Put(const char* capability)
{
    if (capability != nullptr)
        tputs(capability, 1, PutTerminalCharacter);
}

bool Blank(const Cell& cell, const Appearance& appearance)
{
    constexpr std::uint8_t NullGlyph = 0x00;
    constexpr std::uint8_t Space = 0x20;
    constexpr std::uint8_t NonBreakingSpace = 0xFF;
    const bool blankGlyph = cell.character == NullGlyph || cell.character == Space ||
                            cell.character == NonBreakingSpace || appearance.hidden;
    const bool plainBackground = (cell.attribute & AttributeBackgroundMask) == 0;
    return blankGlyph && plainBackground;
}

struct Capabilities {
    const char* resetAttributes = Capability("sgr0");
    const char* originalColors = Capability("op");
    const char* foreground = Capability("setaf");
    const char* background = Capability("setab");
    const char* bold = Capability("bold");
    const char* blink = Capability("blink");
    const char* reverse = Capability("rev");
    const char* normalCursor = Capability("cnorm");
};

void PutAppearance(const Capabilities& terminal, const Appearance& appearance)
{
    Put(terminal.resetAttributes);
    if ((appearance.attributes & A_BOLD) != 0)
        Put(terminal.bold);
    if ((appearance.attributes & A_BLINK) != 0)
        Put(terminal.blink);
    if ((appearance.attributes & A_REVERSE) != 0)
        Put(terminal.reverse);
    if (appearance.foreground >= 0 && terminal.foreground != nullptr)
        Put(tiparm(terminal.foreground, appearance.foreground));
    if (appearance.background >= 0 && terminal.background != nullptr)
        Put(tiparm(terminal.background, appearance.background));
}

}  // namespace

void PrintFinalScreen(const TextScreen& screen, const GlyphTable& glyphs, const AppearanceTable& appearances)
{
    // Written whole in one go, not a write per line as a terminal's
    // standard output is buffered. Set before anything is written to it.
    static std::array<char, 8192> buffer;
    std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
    const Capabilities terminal;
    auto blank = [&](int column, int row) {
        const Cell& cell = screen.At(column, row);
        return Blank(cell, appearances[cell.attribute]);
    };
    // Without "eat newline glitch" a full row would wrap before its line end.
    const bool wrapsAtMargin = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    const int width = std::min(ScreenColumns, wrapsAtMargin ? COLS - 1 : COLS);

    auto blankRow = [&](int row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            if (!blank(column, row))
                return false;
        }
        return true;
    };
    // The shell carries on at column 1 of the cursor's row, as a program
    // ending on the PC leaves DOS's prompt there; a row that shows anything
    // is not written over, so then it carries on below the last such row.
    int lastShowing = ScreenRows;
    while (lastShowing >= 1 && blankRow(lastShowing))
        --lastShowing;
    const int resumeRow = std::max(screen.CursorRow(), lastShowing + 1);

    for (int row = 1; row < resumeRow; ++row) {
        int lastColumn = width;
        while (lastColumn >= 1 && blank(lastColumn, row))
            --lastColumn;
        std::string text;
        int current = -1;
        for (int column = 1; column <= lastColumn; ++column) {
            const Cell& cell = screen.At(column, row);
            const Appearance& appearance = appearances[cell.attribute];
            if (cell.attribute != current) {
                std::fputs(text.c_str(), stdout);
                text.clear();
                PutAppearance(terminal, appearance);
                current = cell.attribute;
            }
            AppendUtf8(text, static_cast<char32_t>(appearance.hidden ? L' ' : glyphs[cell.character]));
        }
        std::fputs(text.c_str(), stdout);
        Put(terminal.resetAttributes);
        Put(terminal.originalColors);
        std::fputs("\r\n", stdout);
    }
    Put(terminal.normalCursor);
    std::fflush(stdout);
}

}  // namespace platform::posix

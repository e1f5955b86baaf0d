#include "platform/terminal/terminal_type.h"

#include <cstdlib>
#include <curses.h>
#include <term.h>  // setupterm; its capability macros take names such as "columns"
#include <unistd.h>

namespace platform {

namespace {

struct TerminalEntry {
    bool known = false;
    bool canMoveCursor = false;
};

// The entry of TERM, read once for both questions: each reading parses it
// from the terminfo database again, and ncurses reads it once more itself.
const TerminalEntry& LookUpTerminalType()
{
    static const TerminalEntry entry = [] {
        TerminalEntry found;
        int error = 0;
        // Only a predefined capability is asked here: the extended ones
        // need not be parsed for it.
        use_extended_names(FALSE);
        found.known = setupterm(nullptr, STDOUT_FILENO, &error) == OK;
        if (found.known) {
            const char* moveCursor = tigetstr("cup");
            found.canMoveCursor = moveCursor != nullptr && moveCursor != reinterpret_cast<char*>(-1);
            del_curterm(cur_term);
        }
        use_extended_names(TRUE);
        return found;
    }();
    return entry;
}

}  // namespace

bool TerminalTypeKnown(const char* type)
{
    if (type == nullptr)
        return LookUpTerminalType().known;
    int error = 0;
    if (setupterm(type, STDOUT_FILENO, &error) != OK)
        return false;
    del_curterm(cur_term);
    return true;
}

std::optional<std::string> TerminalCannotDraw()
{
    const TerminalEntry& entry = LookUpTerminalType();
    if (!entry.known || entry.canMoveCursor)
        return std::nullopt;
    const char* type = std::getenv("TERM");
    return std::string("terminal type \"") + (type != nullptr ? type : "") + "\" cannot move its cursor";
}

}  // namespace platform

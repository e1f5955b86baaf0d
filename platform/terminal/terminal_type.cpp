#include "platform/terminal/terminal_type.h"

#include <cstdlib>
#include <curses.h>
#include <term.h>  // setupterm; its capability macros take names such as "columns"
#include <unistd.h>

namespace platform {

namespace {

// Loads the entry of TERM as the current terminal; false when there is none.
bool LoadTerminalType()
{
    int error = 0;
    return setupterm(nullptr, STDOUT_FILENO, &error) == OK;
}

}  // namespace

bool TerminalTypeKnown()
{
    if (!LoadTerminalType())
        return false;
    del_curterm(cur_term);
    return true;
}

std::optional<std::string> TerminalCannotDraw()
{
    if (!LoadTerminalType())
        return std::nullopt;
    const char* moveCursor = tigetstr("cup");
    const bool canMove = moveCursor != nullptr && moveCursor != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (canMove)
        return std::nullopt;
    const char* type = std::getenv("TERM");
    return std::string("terminal type \"") + (type != nullptr ? type : "") + "\" cannot move its cursor";
}

}  // namespace platform

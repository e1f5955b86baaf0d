#include "platform/terminal/terminal_type.h"

#include <cstdlib>
#include <curses.h>
#include <term.h>  // setupterm; its capability macros take names such as "columns"
#include <unistd.h>

namespace platform {

namespace {

// Loads the entry of `type` (TERM's when null) as the current terminal;
// false when there is none.
bool LoadTerminalType(const char* type = nullptr)
{
    int error = 0;
    return setupterm(type, STDOUT_FILENO, &error) == OK;
}

}  // namespace

bool TerminalTypeKnown(const char* type)
{
    if (!LoadTerminalType(type))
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

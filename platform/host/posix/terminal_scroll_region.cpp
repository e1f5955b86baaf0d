#include "platform/host/posix/terminal_scroll_region.h"

#include <cstdio>
#include <curses.h>
#include <term.h>  // tputs; its capability macros take names such as "columns"

namespace platform::posix {
namespace {

// A terminfo string capability, or null when the terminal lacks it.
const char* Capability(const char* name)
{
    const char* value = tigetstr(name);
    return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

int PutStandardOutput(int character)
{
    return std::putchar(character);
}

}  // namespace

void SetScrollRegion(int rows, CursorAfterwards cursor)
{
    const char* region = Capability("csr");
    if (region == nullptr)
        return;
    // Setting the region moves the cursor to the top on most terminals.
    const char* save = Capability("sc");
    const char* restore = Capability("rc");
    const bool keepCursor = cursor == CursorAfterwards::Kept && save != nullptr && restore != nullptr;
    if (keepCursor)
        tputs(save, 1, PutStandardOutput);
    tputs(tiparm(region, 0, rows - 1), 1, PutStandardOutput);
    if (keepCursor)
        tputs(restore, 1, PutStandardOutput);
    std::fflush(stdout);
}

}  // namespace platform::posix

/*
 * Reads the terminal's description from terminfo once, into a function-local static that the other
 * lookups here share. When TERM's type cannot be set up, a vt100 is tried in its place and the
 * result is flagged, so that later steps can tell the two apart.
 */
#include "platform/host/posix/terminal_type.h"

#include <cstdlib>
#include <unistd.h>

namespace platform::posix {
namespace {

constexpr const char* FallbackTerminal = "vt100";

}  // namespace

std::string UnknownTypeProblem()
{
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0')
        return "TERM is not set";
    return std::string("terminal type \"") + type + "\" (TERM) is unknown";
}

const TerminalType& LookUpTerminalType()
{
    static const TerminalType found = [] {
        TerminalType type;
        if (!terminfo::Load(type.failure))
            return type;
        // Only the standard capabilities are read: the extended ones
        // matter for the modified keys alone, read once keys come.
        type.description = terminfo::SetUp(nullptr, STDOUT_FILENO, false);
        if (type.description == nullptr) {
            type.description = terminfo::SetUp(FallbackTerminal, STDOUT_FILENO, false);
            // Set even when the vt100 is missing too, so description has to be tested before this
            // flag means anything.
            type.fallback = true;
        }
        if (type.description == nullptr)
            type.failure = UnknownTypeProblem() + ", and terminfo has no " + FallbackTerminal + " either";
        return type;
    }();
    return found;
}

TerminalDescription* LookUpExtendedNames()
{
    const TerminalType& type = LookUpTerminalType();
    if (type.description == nullptr)
        return nullptr;
    TerminalDescription* extended =
        terminfo::SetUp(type.fallback ? FallbackTerminal : nullptr, STDOUT_FILENO, true);
    // SetUp leaves what it read in use, so the standard description is put back before any
    // capability is asked.
    terminfo::Use(type.description);
    return extended;
}

std::optional<std::string> TerminalCannotDraw()
{
    const TerminalType& type = LookUpTerminalType();
    // The order matters: String reads through the description in use, and there is none while
    // description is null.
    if (type.description == nullptr || type.fallback || terminfo::String(terminfo::StringCapability::CursorAddress) != nullptr)
        return std::nullopt;
    const char* name = std::getenv("TERM");
    return std::string("terminal type \"") + (name != nullptr ? name : "") + "\" cannot move its cursor";
}

}  // namespace platform::posix

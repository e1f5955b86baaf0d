#pragma once

// What the terminal type named by TERM can do, asked before the console
// takes the terminal over.

#include <optional>
#include <string>

namespace platform {

// Whether terminfo knows `type`; without one, the type of the terminal on
// standard output, as TERM names it.
bool TerminalTypeKnown(const char* type = nullptr);

// Why the terminal on standard output cannot show the screen: terminfo knows
// its type, and the type cannot move the cursor (such as "dumb"). Nothing
// when it can; an unknown or missing type counts as able, since the console
// draws for a vt100 then.
std::optional<std::string> TerminalCannotDraw();

}  // namespace platform

#pragma once

// The terminal's description as terminfo has it, read once for what the
// start-up asks of it and for the console that draws with it: the type TERM
// names, or a vt100's where terminfo does not know that one.

#include <optional>
#include <string>

#include "platform/host/posix/terminfo_library.h"

namespace platform::posix {

struct TerminalType {
    TerminalDescription* description = nullptr;  // null when none could be read
    bool fallback = false;  // the vt100's, TERM being unknown or unset
    std::string failure;    // why there is none
};

// Reads it the first time; the description stays in use for the run.
const TerminalType& LookUpTerminalType();

// Reads the same description once more with terminfo's extended names (the
// modified cursor keys), and leaves the first in use; null when it cannot.
TerminalDescription* LookUpExtendedNames();

// What is wrong with TERM when terminfo does not know the terminal's type.
std::string UnknownTypeProblem();

// Why the terminal on standard output cannot show the screen: terminfo knows
// its type, and the type cannot move the cursor (such as "dumb"). Nothing
// when it can; an unknown or missing type counts as able, since the console
// draws for a vt100 then, and so does a terminal library that cannot be
// loaded, which the console reports.
std::optional<std::string> TerminalCannotDraw();

}  // namespace platform::posix

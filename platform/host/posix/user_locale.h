#pragma once

// The user's locale, taken up only where a run needs it. Loading a locale
// reads its files (and the alias table) from disk; a configured run with
// plain output never writes a character outside ASCII nor a system error
// message, so it loads none. The categories taken are the two the program
// depends on: the character set (LC_CTYPE: how glyphs are written, and
// what ncursesw encodes) and the messages of the system's error texts
// (LC_MESSAGES). Each is set once, from the environment, as
// setlocale(category, "") sets it.

namespace platform::posix {

// Takes up the user's character set and messages; later calls do nothing.
void UseUserLocale();
// Whether the user's character set is UTF-8; takes up the locale first.
bool UserLocaleIsUtf8();

}  // namespace platform::posix

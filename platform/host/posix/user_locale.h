#pragma once

// The user's locale, taken up only where a run needs it. Loading a locale
// reads its files (and the alias table) from disk; a configured run with
// plain output never writes a character outside ASCII nor a system error
// message, so it loads none. The categories taken are the two the program
// depends on: the character set (LC_CTYPE: how glyphs are written, and
// how typed characters are read) and the messages of the system's error texts
// (LC_MESSAGES). Each is set once, from the environment, as
// setlocale(category, "") sets it.

namespace platform::posix {

// Takes up the user's character set and messages; later calls do nothing.
void UseUserLocale();
// Takes up the character set alone.
void UseUserCharacterSet();
// Whether the user's character set is UTF-8; takes up the locale first.
bool UserLocaleIsUtf8();
// The same, taking up the character set alone: for the terminal, which
// reads and writes characters and puts no system error into words.
bool UserCharacterSetIsUtf8();

}  // namespace platform::posix

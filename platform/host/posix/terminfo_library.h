#pragma once

// ncurses' terminfo library (libtinfo), loaded only by a run that draws on
// a terminal: a run with plain output (cron, a systemd unit, a pipe) maps
// and binds none of it. The console asks it for the terminal's description
// (setupterm), its capabilities (tigetstr, tigetnum, tigetflag), their
// parameters (tiparm) and their padding (tputs); nothing else of ncurses.

#include <cstdint>
#include <string>

namespace platform::posix {

// One terminal description read from the terminfo database.
class TerminalDescription;

namespace terminfo {

// Loads the library; false with the reason when it cannot be.
bool Load(std::string& failure);

// Reads the description of `type` (TERM's when null) for the terminal on
// `fd` and makes it the one asked below; null when terminfo has none.
// `extendedNames` also reads the capabilities outside terminfo's standard
// set (the modified cursor keys, kUP5 and so on), which costs more.
TerminalDescription* SetUp(const char* type, int fd, bool extendedNames);
// Makes `description` the one asked below.
void Use(TerminalDescription* description);
void Release(TerminalDescription* description);

// The standard capabilities the console draws with, read straight from
// the description in use.
enum class StringCapability : std::uint8_t {
    CursorAddress,     // cup
    ClearScreen,       // clear
    ClearToScreenEnd,  // ed
    ResetAttributes,   // sgr0
    Bold,              // bold
    Blink,             // blink
    Reverse,           // rev
    AnsiForeground,    // setaf
    AnsiBackground,    // setab
    Foreground,        // setf
    Background,        // setb
    OriginalColors,    // op
    HideCursor,        // civis
    ShowCursor,        // cnorm
    EnterScreen,       // smcup
    LeaveScreen,       // rmcup
    KeypadOn,          // smkx
    KeypadOff,         // rmkx
    Bell,              // bel
    Flash,             // flash
    MarginsOff,        // rmam
    MarginsOn,         // smam
};
enum class FlagCapability : std::uint8_t {
    AutoMargins,      // am
    DeferredWrap,     // xenl
    BackgroundErase,  // bce
};
enum class NumberCapability : std::uint8_t {
    Colors,   // colors
    Pairs,    // pairs
    Lines,    // lines
    Columns,  // cols
};

// A capability of the description in use: null (or -1, or false) when it lacks it.
const char* String(StringCapability capability);
int Number(NumberCapability capability);
bool Flag(FlagCapability capability);
// A string capability looked up by its name, extended names among them
// where the description was read with them.
const char* String(const char* name);
// `capability` with its parameters put in.
const char* WithParameters(const char* capability, int first, int second = 0);
// Appends `capability` to `out` as the terminal needs it, its padding
// included, for `linesAffected` lines.
void AppendPadded(std::string& out, const char* capability, int linesAffected = 1);

// The names of terminfo's standard string capabilities, null past the last.
const char* StandardStringName(int index);

}  // namespace terminfo
}  // namespace platform::posix

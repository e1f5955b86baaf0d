#pragma once

// What the console writes to its terminal, put together from the terminal's
// own capabilities (terminfo, through ncurses' parameter and padding
// functions) and written in one go: a picture, a bell, the terminal taken
// and given back. Between writes it knows the attributes and colours it
// left set, so a change of appearance sends only what changed.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/posix/terminal_colors.h"

namespace platform::posix {

// The capabilities the console uses; null where the terminal lacks one.
struct TerminalCapabilities {
    const char* moveCursor = nullptr;        // cup
    const char* clearScreen = nullptr;       // clear
    const char* clearToScreenEnd = nullptr;  // ed, where there is no clear
    const char* resetAttributes = nullptr;   // sgr0
    const char* bold = nullptr;
    const char* blink = nullptr;
    const char* reverse = nullptr;           // rev
    const char* foreground = nullptr;        // setaf, or setf
    const char* background = nullptr;        // setab, or setb
    bool ansiColorOrder = false;             // setaf's numbering (red 1) rather than setf's (blue 1)
    const char* originalColors = nullptr;    // op
    const char* hideCursor = nullptr;        // civis
    const char* showCursor = nullptr;        // cnorm
    const char* enterScreen = nullptr;       // smcup: the second screen
    const char* leaveScreen = nullptr;       // rmcup
    const char* keypadOn = nullptr;          // smkx: the keys send their key strings
    const char* keypadOff = nullptr;         // rmkx
    const char* bell = nullptr;              // bel, else flash
    const char* marginsOff = nullptr;        // rmam, where writing the last column wraps at once
    const char* marginsOn = nullptr;         // smam
    bool wrapsAtMargin = false;              // am
    bool wrapIsDeferred = false;             // xenl: the wrap waits for the next character
    bool backgroundErases = false;           // bce: erasing fills in the background colour
    int colors = -1;                         // colors#
    int colorPairs = -1;                     // pairs#

    // Of the terminal set up last.
    static TerminalCapabilities OfCurrentTerminal();
};

class TerminalOutput {
public:
    explicit TerminalOutput(const TerminalCapabilities& capabilities) : terminal_(capabilities) {}

    const TerminalCapabilities& Capabilities() const { return terminal_; }

    // A capability as the terminal needs it, padding included.
    void Put(const char* capability, int linesAffected = 1);
    // Rows and columns from 1.
    void MoveTo(int row, int column);
    // Sets what `appearance` needs and no more: attributes that go off are
    // reset first, colours are set where they change.
    void SetAppearance(const Appearance& appearance);
    // The terminal's normal attributes and colours.
    void ResetAppearance();
    // What the terminal has set is unknown: others may have used it since
    // (the shell while the job was stopped).
    void ForgetAppearance();
    void Text(std::string_view text);
    void Glyph(char32_t glyph);

    // Writes what was put together; false with errno set when it could not
    // all be written (EIO: the terminal hung up; EINTR: a break came while
    // the terminal took nothing).
    bool Flush();
    bool Empty() const { return pending_.empty(); }

private:
    void PutColor(const char* capability, std::string& cached, int pcColor);

    const TerminalCapabilities& terminal_;
    std::string pending_;
    // Each colour's sequence, put together the first time it is set.
    std::array<std::string, 16> foregrounds_;
    std::array<std::string, 16> backgrounds_;
    Appearance shown_{};
    bool appearanceKnown_ = false;
    bool colorsKnown_ = false;
};

}  // namespace platform::posix

/*
 * Builds up terminal control sequences and text in one pending buffer and sends it to standard
 * output in a single write. The capabilities are looked up first, and TerminalOutput then keeps a
 * reference to them, so they must outlive it. Cursor moves, appearance changes and glyphs append
 * to the buffer in call order, and nothing reaches the terminal until Flush. The appearance last
 * queued is remembered, which lets a later change send only the difference.
 */
#include "platform/host/posix/terminal_output.h"

#include <array>
#include <unistd.h>

#include "platform/console/cp437.h"
#include "platform/host/posix/breakable_output.h"
#include "platform/host/posix/terminfo_library.h"

namespace platform::posix {
namespace {

constexpr int BaseColors = 8;

// The ANSI number (setaf's) of each of the PC's eight base colours.
constexpr std::array<int, BaseColors> AnsiOfPcColor{0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalCapabilities TerminalCapabilities::OfCurrentTerminal()
{
    using terminfo::String;
    using enum terminfo::StringCapability;
    TerminalCapabilities terminal;
    terminal.moveCursor = String(CursorAddress);
    terminal.clearScreen = String(ClearScreen);
    if (terminal.clearScreen == nullptr)
        terminal.clearToScreenEnd = String(ClearToScreenEnd);
    terminal.resetAttributes = String(ResetAttributes);
    terminal.bold = String(Bold);
    terminal.blink = String(Blink);
    terminal.reverse = String(Reverse);
    terminal.foreground = String(AnsiForeground);
    terminal.background = String(AnsiBackground);
    // One flag covers both colours, so the ANSI pair is used only when both strings exist; with
    // just one of them, both are looked up again in the other numbering.
    terminal.ansiColorOrder = terminal.foreground != nullptr && terminal.background != nullptr;
    if (!terminal.ansiColorOrder) {
        terminal.foreground = String(Foreground);
        terminal.background = String(Background);
    }
    terminal.originalColors = String(OriginalColors);
    terminal.hideCursor = String(HideCursor);
    terminal.showCursor = String(ShowCursor);
    terminal.enterScreen = String(EnterScreen);
    terminal.leaveScreen = String(LeaveScreen);
    terminal.keypadOn = String(KeypadOn);
    terminal.keypadOff = String(KeypadOff);
    terminal.bell = String(Bell);
    if (terminal.bell == nullptr)
        terminal.bell = String(Flash);
    terminal.wrapsAtMargin = terminfo::Flag(terminfo::FlagCapability::AutoMargins);
    terminal.wrapIsDeferred = terminfo::Flag(terminfo::FlagCapability::DeferredWrap);
    // The margin strings stay null on terminals that defer the wrap or have none, since writing
    // the last column does not scroll there.
    if (terminal.wrapsAtMargin && !terminal.wrapIsDeferred) {
        terminal.marginsOff = String(MarginsOff);
        terminal.marginsOn = String(MarginsOn);
    }
    terminal.backgroundErases = terminfo::Flag(terminfo::FlagCapability::BackgroundErase);
    terminal.colors = terminfo::Number(terminfo::NumberCapability::Colors);
    terminal.colorPairs = terminfo::Number(terminfo::NumberCapability::Pairs);
    return terminal;
}

void TerminalOutput::Put(const char* capability, int linesAffected)
{
    terminfo::AppendPadded(pending_, capability, linesAffected);
}

void TerminalOutput::MoveTo(int row, int column)
{
    // Callers count from 1 and the capability from 0, so row 1, column 1 is sent as 0, 0.
    Put(terminfo::WithParameters(terminal_.moveCursor, row - 1, column - 1));
}

void TerminalOutput::PutColor(const char* capability, std::string& cached, int pcColor)
{
    // The numbering is fixed for this object, so a sequence built once stays valid. In ANSI order
    // PC colour 12 splits into base 4 and one bright step: entry 4 is 1, plus 8 gives 9.
    if (cached.empty()) {
        const int color = terminal_.ansiColorOrder ? AnsiOfPcColor[static_cast<std::size_t>(pcColor % BaseColors)] +
                                                         (pcColor / BaseColors) * BaseColors
                                                   : pcColor;
        terminfo::AppendPadded(cached, terminfo::WithParameters(capability, color));
    }
    pending_.append(cached);
}

void TerminalOutput::SetAppearance(const Appearance& appearance)
{
    // Attributes are switched off only by a full reset. Going from bold and blink to bold alone
    // therefore resets, then sends bold again along with the colours.
    const bool goesOff = (shown_.bold && !appearance.bold) || (shown_.blink && !appearance.blink) ||
                         (shown_.reverse && !appearance.reverse);
    if (!appearanceKnown_ || goesOff) {
        // The attributes and colours alike go back to the terminal's normal.
        Put(terminal_.resetAttributes);
        shown_ = Appearance{};
        colorsKnown_ = false;
    }
    if (appearance.bold && !shown_.bold)
        Put(terminal_.bold);
    if (appearance.blink && !shown_.blink)
        Put(terminal_.blink);
    if (appearance.reverse && !shown_.reverse)
        Put(terminal_.reverse);
    // A negative colour sends nothing; others index the 16 cached sequences, so they must be below
    // 16.
    if (appearance.foreground >= 0 && (!colorsKnown_ || appearance.foreground != shown_.foreground))
        PutColor(terminal_.foreground, foregrounds_[static_cast<std::size_t>(appearance.foreground)],
                 appearance.foreground);
    if (appearance.background >= 0 && (!colorsKnown_ || appearance.background != shown_.background))
        PutColor(terminal_.background, backgrounds_[static_cast<std::size_t>(appearance.background)],
                 appearance.background);
    shown_ = appearance;
    appearanceKnown_ = true;
    // If either colour was left unset, both count as unknown and the next call sends whichever it
    // asks for, even if unchanged.
    colorsKnown_ = appearance.foreground >= 0 && appearance.background >= 0;
}

void TerminalOutput::ResetAppearance()
{
    Put(terminal_.resetAttributes);
    Put(terminal_.originalColors);
    shown_ = Appearance{};
    // Without a reset string nothing was put back, so the state stays unknown.
    appearanceKnown_ = terminal_.resetAttributes != nullptr;
    colorsKnown_ = false;
}

void TerminalOutput::ForgetAppearance()
{
    appearanceKnown_ = false;
    colorsKnown_ = false;
}

void TerminalOutput::Text(std::string_view text)
{
    pending_.append(text);
}

void TerminalOutput::Glyph(char32_t glyph)
{
    AppendUtf8(pending_, glyph);
}

bool TerminalOutput::Flush()
{
    if (pending_.empty())
        return true;
    const bool written = WriteOut(STDOUT_FILENO, pending_.data(), pending_.size());
    // The buffer is emptied even after a failed write, so the unsent rest is dropped and not
    // repeated by the next Flush.
    pending_.clear();
    return written;
}

}  // namespace platform::posix

#include "platform/terminal/terminal_colors.h"

#include <optional>

#include "platform/console/text_screen.h"

namespace platform {
namespace {

constexpr int PcColours = 16;
constexpr int BackgroundColours = 8;
constexpr int BaseColours = 8;
constexpr int BrightBit = 8;
constexpr int AttributeBackgroundShift = 4;
constexpr int NormalForeground = 7;  // light grey on black, the PC's normal text
constexpr int NormalBackground = 0;

// The curses colour of each of the PC's eight base colours; the bright ones
// are these plus 8 where the terminal has sixteen colours.
constexpr std::array<short, BaseColours> CursesBaseColour{
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourDepth { None, Eight, Sixteen };

ColourDepth StartColours()
{
    if (!has_colors() || start_color() != OK)
        return ColourDepth::None;
    if (COLORS >= PcColours && COLOR_PAIRS >= PcColours * BackgroundColours)
        return ColourDepth::Sixteen;
    if (COLORS >= BaseColours && COLOR_PAIRS >= BaseColours * BackgroundColours)
        return ColourDepth::Eight;
    return ColourDepth::None;
}

// The colour pairs: one for each foreground and background the terminal can show.
class PairPlan {
public:
    explicit PairPlan(ColourDepth depth)
        : depth_(depth), foregrounds_(depth == ColourDepth::Sixteen ? PcColours : BaseColours)
    {
        // Pair 0 cannot be changed. Where every pair is needed (64 on an
        // eight-colour xterm) it stands for light grey on black.
        pairZeroUsed_ = COLOR_PAIRS <= foregrounds_ * BackgroundColours;
    }

    int Foregrounds() const { return foregrounds_; }

    short Pair(int foreground, int background) const
    {
        const int combination = background * foregrounds_ + foreground;
        if (!pairZeroUsed_)
            return static_cast<short>(combination + 1);
        const int normal = NormalBackground * foregrounds_ + NormalForeground;
        if (combination == normal)
            return 0;
        return static_cast<short>(combination == 0 ? normal : combination);
    }

    short CursesColour(int pcColour) const
    {
        const short base = CursesBaseColour[static_cast<std::size_t>(pcColour % BaseColours)];
        const bool bright = pcColour >= BrightBit && depth_ == ColourDepth::Sixteen;
        return static_cast<short>(bright ? base + BrightBit : base);
    }

    void InitialisePairs() const
    {
        // Curses is told that the terminal shows pair 0 so, and writes it out as such.
        if (pairZeroUsed_)
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int background = 0; background < BackgroundColours; ++background) {
            for (int foreground = 0; foreground < foregrounds_; ++foreground) {
                const short pair = Pair(foreground, background);
                if (pair != 0)
                    init_pair(pair, CursesColour(foreground), CursesColour(background));
            }
        }
    }

private:
    ColourDepth depth_;
    int foregrounds_;
    bool pairZeroUsed_ = false;
};

}  // namespace

AppearanceTable SetUpColours()
{
    const ColourDepth depth = StartColours();
    std::optional<PairPlan> plan;
    if (depth != ColourDepth::None) {
        plan.emplace(depth);
        plan->InitialisePairs();
    }
    AppearanceTable appearances{};
    for (std::size_t attribute = 0; attribute < appearances.size(); ++attribute) {
        Appearance& appearance = appearances[attribute];
        if ((attribute & AttributeBlinkMask) != 0)
            appearance.attributes |= A_BLINK;
        const int foreground = static_cast<int>(attribute & AttributeForegroundMask);
        const int background = static_cast<int>((attribute & AttributeBackgroundMask) >> AttributeBackgroundShift);
        const bool bright = (foreground & BrightBit) != 0;
        if (!plan) {
            // As a monochrome PC screen: bright text bold, a lit background reversed.
            if (bright)
                appearance.attributes |= A_BOLD;
            if (background != 0)
                appearance.attributes |= A_REVERSE;
            appearance.hidden = foreground == background;
            continue;
        }
        appearance.pair = plan->Pair(foreground % plan->Foregrounds(), background);
        appearance.foreground = plan->CursesColour(foreground);
        appearance.background = plan->CursesColour(background);
        if (bright && depth == ColourDepth::Eight)
            appearance.attributes |= A_BOLD;
    }
    return appearances;
}

}  // namespace platform

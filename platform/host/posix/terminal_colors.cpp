#include "platform/host/posix/terminal_colors.h"

#include <optional>

#include "platform/console/text_screen.h"

namespace platform::posix {
namespace {

constexpr int PcColors = 16;
constexpr int BackgroundColors = 8;
constexpr int BaseColors = 8;
constexpr int BrightBit = 8;
constexpr int AttributeBackgroundShift = 4;
constexpr int NormalForeground = 7;  // light grey on black, the PC's normal text
constexpr int NormalBackground = 0;

// The curses colour of each of the PC's eight base colours; the bright ones
// are these plus 8 where the terminal has sixteen colours.
constexpr std::array<short, BaseColors> CursesBaseColor{
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColorDepth { None, Eight, Sixteen };

ColorDepth StartColors()
{
    if (!has_colors() || start_color() != OK)
        return ColorDepth::None;
    if (COLORS >= PcColors && COLOR_PAIRS >= PcColors * BackgroundColors)
        return ColorDepth::Sixteen;
    if (COLORS >= BaseColors && COLOR_PAIRS >= BaseColors * BackgroundColors)
        return ColorDepth::Eight;
    return ColorDepth::None;
}

// The colour pairs: one for each foreground and background the terminal can show.
class PairPlan {
public:
    explicit PairPlan(ColorDepth depth)
        : depth_(depth), foregrounds_(depth == ColorDepth::Sixteen ? PcColors : BaseColors)
    {
        // Pair 0 cannot be changed. Where every pair is needed (64 on an
        // eight-colour xterm) it stands for light grey on black.
        pairZeroUsed_ = COLOR_PAIRS <= foregrounds_ * BackgroundColors;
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

    short CursesColor(int pcColor) const
    {
        const short base = CursesBaseColor[static_cast<std::size_t>(pcColor % BaseColors)];
        const bool bright = pcColor >= BrightBit && depth_ == ColorDepth::Sixteen;
        return static_cast<short>(bright ? base + BrightBit : base);
    }

    void AssumePairZero() const
    {
        // Curses is told that the terminal shows pair 0 so, and writes it out as such.
        if (pairZeroUsed_) {
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
            return;
        }
        // Otherwise no cell is drawn in pair 0 (what lies around the picture
        // is drawn in the PC's normal light grey on black, pair 8), so it
        // may stand for the terminal's own colours: the normal attributes
        // ncurses puts the terminal back to after every update are then
        // only those, not light grey on black set again.
        use_default_colors();
    }

private:
    ColorDepth depth_;
    int foregrounds_;
    bool pairZeroUsed_ = false;
};

}  // namespace

AppearanceTable SetUpColors()
{
    const ColorDepth depth = StartColors();
    std::optional<PairPlan> plan;
    if (depth != ColorDepth::None) {
        plan.emplace(depth);
        plan->AssumePairZero();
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
        appearance.foreground = plan->CursesColor(foreground);
        appearance.background = plan->CursesColor(background);
        if (bright && depth == ColorDepth::Eight)
            appearance.attributes |= A_BOLD;
    }
    return appearances;
}

void ColorPairs::Prepare(const Appearance& appearance)
{
    // Pair 0 is the terminal's own; without colours there are no pairs.
    const auto pair = static_cast<std::size_t>(appearance.pair);
    if (pair == 0 || pair >= ready_.size() || ready_[pair])
        return;
    init_pair(appearance.pair, appearance.foreground, appearance.background);
    ready_[pair] = true;
}

}  // namespace platform::posix

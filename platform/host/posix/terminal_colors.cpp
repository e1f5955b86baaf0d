/*
 * Tabulates how each of the 256 PC attribute bytes looks at a given colour depth, and derives that
 * depth from the terminal's capabilities. The depth TerminalColorDepth returns is what Appearances
 * takes to choose its branch, and the attribute byte is the index into the resulting table.
 */
#include "platform/host/posix/terminal_colors.h"

#include "platform/console/text_screen.h"
#include "platform/host/posix/terminal_output.h"

namespace platform::posix {
namespace {

constexpr int PcColors = 16;
constexpr int BaseColors = 8;
constexpr int BackgroundColors = 8;
constexpr int BrightBit = 8;
constexpr int AttributeBackgroundShift = 4;

}  // namespace

AppearanceTable Appearances(ColorDepth depth)
{
    AppearanceTable appearances{};
    for (std::size_t attribute = 0; attribute < appearances.size(); ++attribute) {
        Appearance& appearance = appearances[attribute];
        appearance.blink = (attribute & AttributeBlinkMask) != 0;
        const int foreground = static_cast<int>(attribute & AttributeForegroundMask);
        const int background = static_cast<int>((attribute & AttributeBackgroundMask) >> AttributeBackgroundShift);
        const bool bright = (foreground & BrightBit) != 0;
        switch (depth) {
        case ColorDepth::None:
            // As a monochrome PC screen: bright text bold, a lit background reversed.
            appearance.bold = bright;
            appearance.reverse = background != 0;
            // Compares the full foreground, so 7 on 7 is hidden while 15 on 7 still shows, bold
            // and reversed.
            appearance.hidden = foreground == background;
            break;
        case ColorDepth::Eight:
            // Drops the bright bit, which bold carries instead: foreground 14 becomes colour 6 in
            // bold.
            appearance.foreground = static_cast<std::int8_t>(foreground % BaseColors);
            appearance.background = static_cast<std::int8_t>(background);
            appearance.bold = bright;
            break;
        case ColorDepth::Sixteen:
            // Brightness is part of the colour number here, so bold stays false.
            appearance.foreground = static_cast<std::int8_t>(foreground);
            appearance.background = static_cast<std::int8_t>(background);
            break;
        }
    }
    return appearances;
}

ColorDepth TerminalColorDepth(const TerminalCapabilities& capabilities)
{
    // As ncurses' has_colors() decides, and with as many colour pairs as
    // the PC's combinations need.
    const bool setsColors = capabilities.foreground != nullptr && capabilities.background != nullptr;
    const int colors = capabilities.colors;
    const int pairs = capabilities.colorPairs;
    // A negative number is how terminfo reports a capability the terminal lacks.
    if (!setsColors || colors < 0 || pairs < 0)
        return ColorDepth::None;
    // Sixteen needs 16 * 8 = 128 pairs, Eight needs 8 * 8 = 64: a terminal with 256 colours but 64
    // pairs gets Eight.
    if (colors >= PcColors && pairs >= PcColors * BackgroundColors)
        return ColorDepth::Sixteen;
    if (colors >= BaseColors && pairs >= BaseColors * BackgroundColors)
        return ColorDepth::Eight;
    return ColorDepth::None;
}

}  // namespace platform::posix

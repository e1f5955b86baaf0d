#include "testing/terminal_output_check.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// The checker itself, on what a terminal may and may not be sent.
TEST(TerminalOutputCheck, TellsControlSequencesFromForeignBytes)
{
    struct Case {
        std::string output;
        bool utf8;
        bool clean;
    };
    for (const Case& c : {
             Case{"\x1b[?1049h\x1b[22;0;0t\x1b[1;25r\x1b(B\x1b[m\x1b[4l\x1b[?7h\x1b[H\x1b[2J", true, true},
             Case{"\x1b[38;5;14m\x1b[48;5;4m[     ]\x1b[39;49m\x1b[K\r\n\a\b\t", true, true},
             Case{"\x1b=\x1b>\x1b" "7\x1b" "8\x1b]0;title\a", true, true},
             Case{"\xC3\x87\xE2\x96\x91\xE2\x95\x94 plain", true, true},
             Case{"ok\x01", true, false},          // SOH
             Case{"\x1b", true, false},            // cut short
             Case{"\x1b[12", true, false},         // CSI without its final byte
             Case{"\x1bP1$r\x1b\\", true, false},  // a device control string
             Case{"\x7f", true, false},
             Case{"\x9b" "2J", true, false},       // an 8-bit CSI
             Case{"\xC2\x9B" "2J", true, false},   // the same as a UTF-8 character
             Case{"\xC0\x80", true, false},        // overlong
             Case{"\xE2\x96", true, false},        // cut short
             Case{"\xC3\x87", false, false},       // UTF-8 in a 7-bit locale
         }) {
        EXPECT_EQ(!ForeignByte(c.output, c.utf8).has_value(), c.clean) << Around(c.output, 0);
    }
}

}  // namespace
}  // namespace e2e

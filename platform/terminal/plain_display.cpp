/*
 * Writes the final screen row by row, as UTF-8 or ASCII, and defers a diagnostic when the output
 * fails.
 */
#include "platform/terminal/plain_display.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/console/cp437.h"
#include "platform/runtime/runtime.h"

namespace platform {

void PlainDisplay::Close(const TextScreen& screen)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        int last = ScreenColumns;
        // Walks back from the right edge over spaces; a blank row ends at 0 and is left out
        // altogether.
        while (last >= 1 && screen.At(last, row).character == ' ')
            --last;
        if (last == 0)
            continue;
        std::string line;
        for (int column = 1; column <= last; ++column) {
            const std::uint8_t byte = screen.At(column, row).character;
            // Without UTF-8, 0x41 stays 'A' but 0x07 or 0xC4 becomes '?': columns keep their
            // places and no control byte gets out.
            if (utf8_)
                AppendUtf8(line, Cp437ToUnicode(byte));
            else
                line.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
        }
        line.push_back('\n');
        std::fputs(line.c_str(), out_);
    }
    // A closed pipe or a full disk: the run itself is not undone by it.
    if (std::fflush(out_) != 0 || std::ferror(out_) != 0)
        DeferDiagnostic(std::string("rttyoff: the final screen could not be written to standard output: ") +
                        std::strerror(errno));
}

}  // namespace platform

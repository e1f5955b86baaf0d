#include "platform/console/plain_display.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console/cp437.h"
#include "platform/runtime/runtime.h"

namespace platform {
namespace {

// Whether a row shows nothing but spaces, whatever their attributes: most
// rows of a final screen. Four cells are looked at a time, the characters
// being every other byte.
bool AllSpaces(std::span<const Cell, ScreenColumns> cells)
{
    constexpr std::size_t CellsPerWord = sizeof(std::uint64_t) / sizeof(Cell);
    static_assert(ScreenColumns % CellsPerWord == 0);
    using Bytes = std::array<std::uint8_t, sizeof(std::uint64_t)>;
    constexpr auto Characters = std::bit_cast<std::uint64_t>(Bytes{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0});
    constexpr auto FourSpaces = std::bit_cast<std::uint64_t>(Bytes{' ', 0, ' ', 0, ' ', 0, ' ', 0});
    for (std::size_t cell = 0; cell < cells.size(); cell += CellsPerWord) {
        std::uint64_t word = 0;
        std::memcpy(&word, &cells[cell], sizeof word);
        if ((word & Characters) != FourSpaces)
            return false;
    }
    return true;
}

}  // namespace

bool PlainDisplay::Utf8()
{
    if (decideUtf8_ != nullptr) {
        utf8_ = decideUtf8_();
        decideUtf8_ = nullptr;
    }
    return utf8_;
}

void PlainDisplay::Close(const TextScreen& screen)
{
    for (int row = 1; row <= ScreenRows; ++row) {
        if (AllSpaces(screen.Row(row)))
            continue;
        int last = ScreenColumns;
        while (last >= 1 && screen.At(last, row).character == ' ')
            --last;
        if (last == 0)
            continue;
        std::string line;
        for (int column = 1; column <= last; ++column) {
            const std::uint8_t byte = screen.At(column, row).character;
            if (byte >= 0x20 && byte < 0x7F)
                line.push_back(static_cast<char>(byte));  // the same in every character set
            else if (Utf8())
                AppendUtf8(line, Cp437ToUnicode(byte));
            else
                line.push_back('?');
        }
        line.push_back('\n');
        std::fputs(line.c_str(), out_);
    }
    // A closed pipe or a full disk: the run itself is not undone by it.
    if (std::fflush(out_) != 0 || std::ferror(out_) != 0) {
        const int error = errno;
        Utf8();  // the user's locale is taken up with the character set, and the error's text is in it
        DeferDiagnostic(std::string("rttyoff: the final screen could not be written to standard output: ") +
                        std::strerror(error));
    }
}

}  // namespace platform

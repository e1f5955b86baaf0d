// Any bytes on a standard input that is not a terminal, through the stream
// keyboard and its key decoder.
//
// The bytes go through a real pipe, read as the console reads them: into the
// 16-key buffer, emptied a varying number of keys at a time, until the input
// ends. The keys must be exactly those of the script rule, and the end must
// be reported: each byte is a key; a 0 and the byte after it are an extended
// key with that scan code; CR and LF are ENTER, and an LF right after a CR
// belongs to it.

#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <vector>

#include "platform/console/key_buffer.h"
#include "platform/console/control_characters.h"
#include "platform/console/key_script_decoder.h"
#include "platform/host/posix/keyboard.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using platform::RawKey;

constexpr std::size_t LongestInput = 4096;  // well inside a pipe's buffer

std::vector<RawKey> ScriptRule(const std::uint8_t* data, std::size_t size)
{
    std::vector<RawKey> keys;
    for (std::size_t index = 0; index < size; ++index) {
        const std::uint8_t byte = data[index];
        if (byte == 0) {
            if (index + 1 < size)
                keys.push_back(RawKey::Extended(data[++index]));
        } else if (byte == ControlCharacter::CarriageReturn || byte == ControlCharacter::LineFeed) {
            keys.push_back(RawKey::Ordinary(ControlCharacter::CarriageReturn));
            if (byte == ControlCharacter::CarriageReturn && index + 1 < size && data[index + 1] == ControlCharacter::LineFeed)
                ++index;
        } else {
            keys.push_back(RawKey::Ordinary(byte));
        }
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > LongestInput)
        return -1;
    int ends[2];
    FUZZ_CHECK(pipe(ends) == 0, "no pipe");
    if (size > 0)
        FUZZ_CHECK(write(ends[1], data, size) == static_cast<ssize_t>(size), "the pipe took fewer bytes");
    close(ends[1]);

    platform::posix::StreamKeyboard keyboard(ends[0]);
    platform::KeyBuffer buffer;
    std::vector<RawKey> keys;
    // Every poll either takes a byte, fills the buffer or finds the end; the
    // buffer is emptied by at least one key after each.
    const std::size_t pollLimit = 2 * size + 4;
    std::size_t polls = 0;
    bool open = true;
    while (open) {
        FUZZ_CHECK(++polls <= pollLimit, "the end of %zu bytes of input is not reported", size);
        open = keyboard.Poll(buffer, polls % 2 == 0);
        FUZZ_CHECK(buffer.Size() <= platform::KeyBuffer::Capacity, "the buffer holds %zu keys", buffer.Size());
        // The program reads one key, a few, or all of them before the next look.
        std::size_t take = buffer.Size() == 0 ? 0 : 1 + (polls * 7) % buffer.Size();
        while (take-- > 0)
            keys.push_back(buffer.Pop());
    }
    while (!buffer.Empty())
        keys.push_back(buffer.Pop());
    FUZZ_CHECK(keyboard.WaitDescriptor() == -1, "the ended input is still waited on");
    FUZZ_CHECK(!keyboard.Poll(buffer, true) && buffer.Empty(), "keys after the end of the input");
    close(ends[0]);

    const std::vector<RawKey> expected = ScriptRule(data, size);
    FUZZ_CHECK(keys.size() == expected.size(), "%zu bytes gave %zu keys, not %zu", size, keys.size(),
               expected.size());
    for (std::size_t index = 0; index < keys.size(); ++index) {
        FUZZ_CHECK(keys[index] == expected[index], "key %zu is %02X %02X, not %02X %02X", index,
                   keys[index].character, keys[index].scanCode, expected[index].character, expected[index].scanCode);
    }
    return 0;
}

#pragma once

// Text files, as DOS programs used them: bound to a name, opened for reading
// or created for writing, moved one character at a time, closed. Reading at
// the end gives EndOfTextFile (26). Output is held in the handle's own
// buffer and stored when it fills and at the close, so a failure to store
// may first show at the close. Every failure is recorded as the pending I/O
// result (platform/dos/io_result.h); while a code is pending, reading and
// writing a character do nothing.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/dos/counted_string.h"
#include "platform/dos/file_handle.h"

// The character a text file reads as at its end (Ctrl-Z).
inline constexpr char EndOfTextFile = 26;

// The handle a caller keeps, typically in a module-level variable
// (platform/dos/file_handle.h). Destroying an open handle drops output not
// yet stored.
struct TextFile : FileHandle {
    static constexpr std::size_t BufferSize = 128;
    enum class Mode : std::uint8_t { Closed, Input, Output };

    Mode mode = Mode::Closed;
    std::array<char, BufferSize> buffer{};
    std::uint16_t bufferPosition = 0;  // input: next character to read
    std::uint16_t bufferEnd = 0;       // input: characters read in; output: characters held
};

// Binds the handle to a DOS file name; an open handle is closed first.
void AssignText(TextFile& file, const CountedString& name);

// The existing file, for reading. A directory is refused with 5. An open
// handle is closed first.
void OpenTextForReading(TextFile& file);

// Creates the file, or a new, empty one in the place of the existing one,
// for writing. The new file takes its name when it is closed, so a run
// killed before leaves the name as it was; so does output that could not
// all be stored. A read-only file or a directory
// is refused with 5. An open handle is closed first.
void CreateText(TextFile& file);

// Not open for reading: 104. A failed read gives EndOfTextFile.
void ReadTextChar(TextFile& file, char& character);

// Not open for writing: 105.
void WriteTextChar(TextFile& file, char character);

// Stores held output first; a created file then takes its name, if all its
// output was stored. Not open: 103.
void CloseText(TextFile& file);

bool IsOpen(const TextFile& file);

/*
 * Moves text one character at a time through a single buffer inside the handle, which serves input
 * or output according to the mode. A read refills the buffer once it is used up; a write stores it
 * once it is full, and closing stores the rest. Failures are not returned but recorded as the
 * pending I/O result, and a character call made while one is pending leaves both the handle and
 * the character untouched.
 */
#include "platform/dos/text_file.h"

#include "platform/dos/io_result.h"
#include "platform/host/host_errors.h"
#include "platform/host/host_files.h"

using platform::HostAccess;
using platform::HostOpener;
using platform::HostStep;
using platform::HostTransfer;
using platform::RecordIoFailure;

namespace {

void OpenWith(TextFile& file, TextFile::Mode mode, HostOpener opener)
{
    // Tested first because CloseText on a handle that is not open would itself record
    // IoFileNotOpen.
    if (IsOpen(file))
        CloseText(file);
    const HostAccess access = mode == TextFile::Mode::Input ? HostAccess::Read : HostAccess::Write;
    file.Open(access, opener);
    if (!IsOpen(file))
        return;
    // Set only after a successful open; a refused one leaves the mode Closed, so the handle cannot
    // be read or written.
    file.mode = mode;
    file.bufferPosition = 0;
    file.bufferEnd = 0;
}

// Stores the held output. What could not be stored is dropped, so that a
// failure is reported once and later output is not held up behind it.
std::int16_t FlushOutput(TextFile& file)
{
    const std::size_t held = file.bufferEnd;
    file.bufferEnd = 0;
    if (held == 0)
        return 0;
    const HostTransfer transfer = platform::WriteHostFile(file.descriptor, file.buffer.data(), held);
    if (transfer.moved == held)
        return 0;
    // A short write counts as a failure even without a host error: 100 bytes moved of 128 held
    // gives IoDiskWrite.
    return transfer.hostError == 0 ? IoDiskWrite : platform::DosCodeForHostError(transfer.hostError, HostStep::Write);
}

// Reads the next buffer full. Returns false at the end of the file or on a
// failure, which it records.
bool FillInput(TextFile& file)
{
    // Emptied before the read, so after the end or a failure both stay 0 and the next character
    // asks the host again.
    file.bufferPosition = 0;
    file.bufferEnd = 0;
    const HostTransfer transfer = platform::ReadHostFile(file.descriptor, file.buffer.data(), file.buffer.size());
    file.bufferEnd = static_cast<std::uint16_t>(transfer.moved);
    if (transfer.moved > 0)
        return true;
    if (transfer.hostError != 0)
        RecordIoFailure(platform::DosCodeForHostError(transfer.hostError, HostStep::Read));
    return false;
}

}  // namespace

void AssignText(TextFile& file, const CountedString& name)
{
    if (IsOpen(file))
        CloseText(file);
    file.Bind(name);
}

void OpenTextForReading(TextFile& file)
{
    OpenWith(file, TextFile::Mode::Input, platform::OpenHostFile);
}

void CreateText(TextFile& file)
{
    OpenWith(file, TextFile::Mode::Output, platform::CreateHostFile);
}

void ReadTextChar(TextFile& file, char& character)
{
    if (platform::IoResultPending())
        return;
    if (file.mode != TextFile::Mode::Input) {
        RecordIoFailure(IoFileNotOpenForInput);
        character = EndOfTextFile;
        return;
    }
    if (file.bufferPosition == file.bufferEnd && !FillInput(file)) {
        character = EndOfTextFile;
        return;
    }
    character = file.buffer[file.bufferPosition++];
}

void WriteTextChar(TextFile& file, char character)
{
    if (platform::IoResultPending())
        return;
    if (file.mode != TextFile::Mode::Output) {
        RecordIoFailure(IoFileNotOpenForOutput);
        return;
    }
    // The index is in range because a full buffer is emptied at once: the 128th character goes to
    // index 127, bufferEnd becomes 128, and the flush sets it back to 0.
    file.buffer[file.bufferEnd++] = character;
    if (file.bufferEnd == file.buffer.size()) {
        if (const std::int16_t code = FlushOutput(file); code != 0)
            RecordIoFailure(code);
    }
}

void CloseText(TextFile& file)
{
    if (!IsOpen(file)) {
        RecordIoFailure(IoFileNotOpen);
        return;
    }
    // Comes before the close because it needs the descriptor; its code takes precedence over one
    // from the close.
    std::int16_t code = file.mode == TextFile::Mode::Output ? FlushOutput(file) : 0;
    const int hostError = platform::CloseHostFile(file.descriptor);
    if (code == 0 && hostError != 0)
        code = platform::DosCodeForHostError(hostError, HostStep::Write);
    // The handle ends up closed even when storing or closing failed.
    file.descriptor = -1;
    file.mode = TextFile::Mode::Closed;
    file.bufferPosition = 0;
    file.bufferEnd = 0;
    if (code != 0)
        RecordIoFailure(code);
}

bool IsOpen(const TextFile& file)
{
    return file.descriptor != -1;
}

/*
 * Moves whole records between a caller's buffer and a host file, turning each failure into a
 * pending DOS code. A handle is first bound with AssignFile, then opened or created, which also
 * fixes its record size, then read or written, then closed. Steps on a handle that is not open
 * record IoFileNotOpen and touch no file. Success never clears an earlier code.
 */
#include "platform/dos/record_file.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "platform/dos/io_result.h"
#include "platform/host/host_errors.h"
#include "platform/host/host_files.h"

using platform::HostAccess;
using platform::HostOpener;
using platform::HostStep;
using platform::HostTransfer;
using platform::RecordIoFailure;

namespace {

constexpr std::size_t MostBytesReported = std::numeric_limits<std::uint16_t>::max();

void OpenWith(RecordFile& file, std::uint16_t recordSize, HostOpener opener)
{
    // A failure in this close is recorded too, but a failing open afterwards replaces it.
    if (IsOpen(file))
        CloseFile(file);
    file.Open(HostAccess::ReadWrite, opener);
    if (IsOpen(file))
        file.recordSize = recordSize;
}

std::size_t TransferSize(const RecordFile& file, std::uint16_t count)
{
    // Widened before multiplying: 300 records of 300 bytes are 90000, more than 16 bits hold.
    return std::size_t{count} * file.recordSize;
}

// A transfer that stopped early: at the end of the file it is simply short.
std::int16_t ShortTransferCode(const HostTransfer& transfer, HostStep step, std::int16_t shortCode)
{
    // Without a host error the file just ended, so the caller's code for a short transfer applies;
    // otherwise the host's error is translated for the step that met it.
    return transfer.hostError == 0 ? shortCode : platform::DosCodeForHostError(transfer.hostError, step);
}

}  // namespace

void AssignFile(RecordFile& file, const CountedString& name)
{
    if (IsOpen(file))
        CloseFile(file);
    file.Bind(name);
}

void OpenRecordFile(RecordFile& file, std::uint16_t recordSize)
{
    OpenWith(file, recordSize, platform::OpenHostFile);
}

void CreateRecordFile(RecordFile& file, std::uint16_t recordSize)
{
    OpenWith(file, recordSize, platform::CreateHostFile);
}

void ReadRecords(RecordFile& file, void* buffer, std::uint16_t count, std::uint16_t* bytesRead)
{
    // Set before the open check, so a refused read reports 0 and not a stale count.
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (!IsOpen(file)) {
        RecordIoFailure(IoFileNotOpen);
        return;
    }
    const std::size_t size = TransferSize(file, count);
    const HostTransfer transfer = platform::ReadHostFile(file.descriptor, buffer, size);
    // Capped and not wrapped: 90000 bytes moved are reported as 65535, where a bare cast would
    // give 24464.
    if (bytesRead != nullptr)
        *bytesRead = static_cast<std::uint16_t>(std::min<std::size_t>(transfer.moved, MostBytesReported));
    if (transfer.moved < size)
        RecordIoFailure(ShortTransferCode(transfer, HostStep::Read, IoDiskRead));
}

void WriteRecords(RecordFile& file, const void* buffer, std::uint16_t count)
{
    if (!IsOpen(file)) {
        RecordIoFailure(IoFileNotOpen);
        return;
    }
    const std::size_t size = TransferSize(file, count);
    const HostTransfer transfer = platform::WriteHostFile(file.descriptor, buffer, size);
    if (transfer.moved < size)
        RecordIoFailure(ShortTransferCode(transfer, HostStep::Write, IoDiskWrite));
}

void CloseFile(RecordFile& file)
{
    if (!IsOpen(file)) {
        RecordIoFailure(IoFileNotOpen);
        return;
    }
    const int hostError = platform::CloseHostFile(file.descriptor);
    // Reset even when the close failed, so the descriptor is never closed a second time.
    file.descriptor = -1;
    if (hostError != 0)
        RecordIoFailure(platform::DosCodeForHostError(hostError, HostStep::Write));
}

bool IsOpen(const RecordFile& file)
{
    return file.descriptor != -1;
}

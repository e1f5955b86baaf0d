#include "platform/host/windows/files.h"

#include <bcrypt.h>

#include <array>
#include <new>
#include <string_view>
#include <vector>

#include "platform/host/all_or_none.h"
#include "platform/host/host_errors.h"
#include "platform/runtime/io_codes.h"
#include "platform/host/host_files.h"
#include "platform/host/dos_names.h"
#include "platform/host/windows/text.h"

namespace platform {
namespace {

using windows::Narrow;
using windows::Widen;

// MS-DOS critical-error numbers, reported as 150 plus the number.
constexpr std::int16_t CriticalError = 150;
constexpr std::int16_t CrcError = CriticalError + 4;
constexpr std::int16_t SeekError = CriticalError + 6;
constexpr std::int16_t SectorNotFound = CriticalError + 8;

struct HostErrorRow {
    DWORD hostError;
    std::int16_t onOpen;
    std::int16_t onRead;
    std::int16_t onWrite;  // also closing, which stores the bytes
};

// The system's error numbers up to 18 are MS-DOS's own; the rest come to
// them as on POSIX: a full disk is a short transfer, or access denied on
// opening; a failure of the medium is a critical error.
constexpr std::array HostErrorTable = {
    // clang-format off
    //           host error                 open                 read                 write
    HostErrorRow{ERROR_FILE_NOT_FOUND,      IoFileNotFound,      IoFileNotFound,      IoFileNotFound},
    HostErrorRow{ERROR_PATH_NOT_FOUND,      IoPathNotFound,      IoPathNotFound,      IoPathNotFound},
    HostErrorRow{ERROR_INVALID_NAME,        IoPathNotFound,      IoPathNotFound,      IoPathNotFound},
    HostErrorRow{ERROR_BAD_PATHNAME,        IoPathNotFound,      IoPathNotFound,      IoPathNotFound},
    HostErrorRow{ERROR_FILENAME_EXCED_RANGE, IoPathNotFound,     IoPathNotFound,      IoPathNotFound},
    HostErrorRow{ERROR_DIRECTORY,           IoPathNotFound,      IoPathNotFound,      IoPathNotFound},
    HostErrorRow{ERROR_TOO_MANY_OPEN_FILES, IoTooManyOpenFiles,  IoTooManyOpenFiles,  IoTooManyOpenFiles},
    HostErrorRow{ERROR_ACCESS_DENIED,       IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{ERROR_SHARING_VIOLATION,   IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{ERROR_LOCK_VIOLATION,      IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{ERROR_FILE_EXISTS,         IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{ERROR_ALREADY_EXISTS,      IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{ERROR_INVALID_HANDLE,      IoInvalidHandle,     IoInvalidHandle,     IoInvalidHandle},
    HostErrorRow{ERROR_DISK_FULL,           IoAccessDenied,      IoDiskRead,          IoDiskWrite},
    HostErrorRow{ERROR_HANDLE_DISK_FULL,    IoAccessDenied,      IoDiskRead,          IoDiskWrite},
    HostErrorRow{ERROR_WRITE_PROTECT,       IoWriteProtected,    IoWriteProtected,    IoWriteProtected},
    HostErrorRow{ERROR_NOT_READY,           IoDriveNotReady,     IoDriveNotReady,     IoDriveNotReady},
    HostErrorRow{ERROR_DEV_NOT_EXIST,       IoDriveNotReady,     IoDriveNotReady,     IoDriveNotReady},
    HostErrorRow{ERROR_CRC,                 CrcError,            CrcError,            CrcError},
    HostErrorRow{ERROR_SEEK,                SeekError,           SeekError,           SeekError},
    HostErrorRow{ERROR_SECTOR_NOT_FOUND,    SectorNotFound,      SectorNotFound,      SectorNotFound},
    HostErrorRow{ERROR_WRITE_FAULT,         IoDeviceWriteFault,  IoDeviceWriteFault,  IoDeviceWriteFault},
    HostErrorRow{ERROR_READ_FAULT,          IoDeviceReadFault,   IoDeviceReadFault,   IoDeviceReadFault},
    HostErrorRow{ERROR_GEN_FAILURE,         IoGeneralFailure,    IoDeviceReadFault,   IoDeviceWriteFault},
    // clang-format on
};

constexpr HostErrorRow OtherHostError{0, IoGeneralFailure, IoDiskRead, IoDiskWrite};

constexpr std::string_view HiddenNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t HiddenNameRandomLength = 6;
constexpr int HiddenNameAttempts = 100;
constexpr int FirstDescriptor = 3;

struct OpenFile {
    HANDLE handle = nullptr;
    bool staged = false;       // a new file under its hidden name
    bool inPlace = false;      // the file that has the name, its new bytes held
    bool cutShort = false;     // a write failed or came out short
    std::wstring path;         // the name it is to have
    std::wstring hiddenPath;   // its own name until then
    std::string held;          // in place: the bytes to store at the close
};

// The open files in a table of fixed size, so that opening and reading a
// file allocates nothing, as on POSIX. A slot with a null handle is free.
// Never destroyed: handles in other modules' static storage close at the exit.
constexpr std::size_t MaxOpenFiles = 16;

using OpenFileTable = std::array<OpenFile, MaxOpenFiles>;

OpenFileTable& OpenFiles()
{
    alignas(OpenFileTable) static unsigned char storage[sizeof(OpenFileTable)];
    static OpenFileTable* const files = new (storage) OpenFileTable{};
    return *files;
}

OpenFile* Find(int descriptor)
{
    const auto index = static_cast<std::size_t>(descriptor - FirstDescriptor);
    if (descriptor < FirstDescriptor || index >= MaxOpenFiles)
        return nullptr;
    OpenFile& file = OpenFiles()[index];
    return file.handle == nullptr ? nullptr : &file;
}

// The descriptor of `file` once it has a slot; with every slot taken its
// handle is closed (a staged file removed) and the open refused with 4.
HostOpening Register(OpenFile file)
{
    auto& files = OpenFiles();
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (files[index].handle == nullptr) {
            files[index] = std::move(file);
            return HostOpening{FirstDescriptor + static_cast<int>(index), 0};
        }
    }
    CloseHandle(file.handle);
    if (file.staged)
        DeleteFileW(file.hiddenPath.c_str());
    return HostOpening{-1, IoTooManyOpenFiles};
}

OpenFile Take(int descriptor)
{
    OpenFile& slot = *Find(descriptor);
    OpenFile file = std::move(slot);
    slot = OpenFile{};
    return file;
}

// The UTF-16 form of a name, in a buffer of the caller's: no allocation.
// False for a name too long for it.
using WidePath = std::array<wchar_t, MAX_PATH + 1>;

bool WidenInto(std::string_view utf8, WidePath& wide)
{
    if (utf8.empty()) {
        wide[0] = L'\0';
        return true;
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                           static_cast<int>(wide.size() - 1));
    if (length <= 0)
        return false;
    wide[static_cast<std::size_t>(length)] = L'\0';
    return true;
}

DWORD AccessRights(HostAccess access)
{
    switch (access) {
    case HostAccess::Read:
        return GENERIC_READ;
    case HostAccess::Write:
        return GENERIC_WRITE;
    case HostAccess::ReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    }
    return GENERIC_READ;
}

bool Writes(HostAccess access)
{
    return access != HostAccess::Read;
}

// As DOS's compatibility mode lets other programs at the file.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HostOpening Failure(DWORD error)
{
    return HostOpening{-1, DosCodeForHostError(static_cast<int>(error), HostStep::Open)};
}

HostOpening OpenPath(const wchar_t* path, HostAccess access)
{
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS: access denied,
    // as DOS refuses it; nor does a read-only file for writing.
    // The read-only attribute holds for every program, as on DOS, also where
    // the system would let an administrator write (Wine run as root).
    if (Writes(access)) {
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return HostOpening{-1, IoAccessDenied};
    }
    HANDLE handle =
        CreateFileW(path, AccessRights(access), ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Failure(GetLastError());
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
        CloseHandle(handle);
        return HostOpening{-1, IoAccessDenied};
    }
    OpenFile file;
    file.handle = handle;
    return Register(std::move(file));
}

struct PathParts {
    std::wstring directory;  // with its closing separator, or empty
    std::wstring name;
};

PathParts Split(const std::wstring& path)
{
    const std::size_t cut = path.find_last_of(L"\\/:");
    if (cut == std::wstring::npos)
        return {L"", path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

std::wstring HiddenPath(const PathParts& parts)
{
    std::array<unsigned char, HiddenNameRandomLength> random{};
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        static unsigned long count = 0;
        unsigned long mixed = GetCurrentProcessId() * 2654435761UL ^ GetTickCount() ^ ++count * 40503UL;
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(mixed);
            mixed = mixed / HiddenNameLetters.size() + mixed * 31;
        }
    }
    std::wstring hidden = parts.directory + L"." + parts.name + L".";
    for (unsigned char byte : random)
        hidden += static_cast<wchar_t>(HiddenNameLetters[byte % HiddenNameLetters.size()]);
    return hidden;
}

// A new file under a hidden name beside `path`; its error on failure.
DWORD StageNew(const std::wstring& path, HostAccess access, OpenFile& file)
{
    const PathParts parts = Split(path);
    for (int attempt = 0; attempt < HiddenNameAttempts; ++attempt) {
        const std::wstring hidden = HiddenPath(parts);
        const DWORD rights = access == HostAccess::Write ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
        HANDLE handle = CreateFileW(hidden.c_str(), rights, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return error;
        }
        file.handle = handle;
        file.staged = true;
        file.path = path;
        file.hiddenPath = hidden;
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

DWORD Sync(HANDLE handle)
{
    return FlushFileBuffers(handle) != 0 ? 0 : GetLastError();
}

DWORD Name(const OpenFile& file)
{
    if (MoveFileExW(file.hiddenPath.c_str(), file.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return GetLastError();
    // The new file shows as any other, without the hidden attribute it was made with.
    const DWORD attributes = GetFileAttributesW(file.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(file.path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
    return 0;
}

DWORD WriteAll(HANDLE handle, const char* bytes, std::size_t size, std::size_t& moved)
{
    moved = 0;
    while (moved < size) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - moved, 1u << 30));
        if (WriteFile(handle, bytes + moved, chunk, &written, nullptr) == 0)
            return GetLastError();
        if (written == 0)
            return ERROR_DISK_FULL;
        moved += written;
    }
    return 0;
}

// The held bytes replace the file's, then its old tail is cut off. Where a
// step fails the old bytes written over are put back, as on POSIX.
DWORD RewriteInPlace(HANDLE handle, const std::string& bytes)
{
    LARGE_INTEGER oldSize{};
    if (GetFileSizeEx(handle, &oldSize) == 0)
        return GetLastError();
    std::string old(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(oldSize.QuadPart)), '\0');
    DWORD read = 0;
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    if (!old.empty() && ReadFile(handle, old.data(), static_cast<DWORD>(old.size()), &read, nullptr) != 0)
        old.resize(read);
    else
        old.clear();  // a file that may only be written cannot be read for them
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    std::size_t moved = 0;
    DWORD error = WriteAll(handle, bytes.data(), bytes.size(), moved);
    if (error == 0)
        error = Sync(handle);
    if (error == 0 && SetEndOfFile(handle) == 0)
        error = GetLastError();
    if (error != 0) {
        std::size_t putBack = 0;
        SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
        WriteAll(handle, old.data(), std::min(moved, old.size()), putBack);
        if (moved > static_cast<std::size_t>(oldSize.QuadPart)) {
            SetFilePointerEx(handle, oldSize, nullptr, FILE_BEGIN);
            SetEndOfFile(handle);
        }
        return error;
    }
    return Sync(handle);
}

int HostErrorCode(DWORD error)
{
    return static_cast<int>(error);
}

}  // namespace

std::int16_t DosCodeForHostError(int hostError, HostStep step)
{
    const HostErrorRow* row = &OtherHostError;
    for (const HostErrorRow& candidate : HostErrorTable) {
        if (static_cast<int>(candidate.hostError) == hostError)
            row = &candidate;
    }
    switch (step) {
    case HostStep::Open:
        return row->onOpen;
    case HostStep::Read:
        return row->onRead;
    case HostStep::Write:
        return row->onWrite;
    }
    return row->onOpen;
}

std::int16_t ResolveDosName(std::string_view name, std::string& hostPath)
{
    // The system would end the name at a NUL and so name another file.
    if (name.find('\0') != std::string_view::npos)
        return IoPathNotFound;
    if (name.empty())
        return IoFileNotFound;
    // Windows matches names without regard to case by itself, and takes
    // both separators; the name goes as it was written.
    hostPath.assign(name);
    return 0;
}

HostOpening OpenHostFile(std::string_view dosName, HostAccess access)
{
    std::string path;
    if (const std::int16_t code = ResolveDosName(dosName, path); code != 0)
        return HostOpening{-1, code};
    WidePath wide{};
    if (!WidenInto(path, wide))
        return HostOpening{-1, IoPathNotFound};
    return OpenPath(wide.data(), access);
}

HostOpening CreateHostFile(std::string_view dosName, HostAccess access)
{
    std::string resolved;
    if (const std::int16_t code = ResolveDosName(dosName, resolved); code != 0)
        return HostOpening{-1, code};
    const std::wstring path = Widen(resolved);

    OpenFile file;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return Failure(error);
        if (const DWORD staging = StageNew(path, access, file); staging != 0)
            return Failure(staging);
        return Register(std::move(file));
    }

    // Something has the name: DOS's rules decide whether it may be written.
    const HostOpening existing = OpenPath(path.c_str(), access);
    if (existing.code != 0)
        return existing;
    OpenFile* const opened = Find(existing.descriptor);
    if (GetFileType(opened->handle) != FILE_TYPE_DISK)
        return existing;  // a device is written as it is
    if (StageNew(path, access, file) == 0) {
        CloseHandle(Take(existing.descriptor).handle);
        return Register(std::move(file));
    }
    // No file can be made beside it: it is rewritten in place at the close,
    // with read access too where it allows, so its old bytes can be put back.
    if (access == HostAccess::Write) {
        HANDLE both = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (both != INVALID_HANDLE_VALUE) {
            CloseHandle(opened->handle);
            opened->handle = both;
        }
    }
    opened->inPlace = true;
    return existing;
}

HostTransfer ReadHostFile(int descriptor, void* buffer, std::size_t size)
{
    HostTransfer transfer;
    OpenFile* const file = Find(descriptor);
    if (file == nullptr) {
        transfer.hostError = HostErrorCode(ERROR_INVALID_HANDLE);
        return transfer;
    }
    // A file being rewritten in place reads as the new, empty file it is.
    if (file->inPlace)
        return transfer;
    auto* bytes = static_cast<char*>(buffer);
    while (transfer.moved < size) {
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - transfer.moved, 1u << 30));
        if (ReadFile(file->handle, bytes + transfer.moved, chunk, &read, nullptr) == 0) {
            const DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE)
                transfer.hostError = HostErrorCode(error);
            break;
        }
        if (read == 0)
            break;
        transfer.moved += read;
    }
    return transfer;
}

HostTransfer WriteHostFile(int descriptor, const void* buffer, std::size_t size)
{
    HostTransfer transfer;
    OpenFile* const file = Find(descriptor);
    if (file == nullptr) {
        transfer.hostError = HostErrorCode(ERROR_INVALID_HANDLE);
        return transfer;
    }
    if (file->inPlace) {
        file->held.append(static_cast<const char*>(buffer), size);
        transfer.moved = size;
    } else {
        transfer.hostError =
            HostErrorCode(WriteAll(file->handle, static_cast<const char*>(buffer), size, transfer.moved));
    }
    // A file that is not whole never takes its name.
    if (transfer.moved < size)
        file->cutShort = true;
    return transfer;
}

int CloseHostFile(int descriptor)
{
    if (Find(descriptor) == nullptr)
        return HostErrorCode(ERROR_INVALID_HANDLE);
    OpenFile file = Take(descriptor);
    DWORD error = 0;
    if (file.inPlace) {
        if (!file.cutShort)
            error = RewriteInPlace(file.handle, file.held);
        if (CloseHandle(file.handle) == 0 && error == 0)
            error = GetLastError();
        return HostErrorCode(error);
    }
    if (!file.staged) {
        return CloseHandle(file.handle) != 0 ? 0 : HostErrorCode(GetLastError());
    }
    // Only a whole file, stored on the disk, takes the name.
    if (!file.cutShort)
        error = Sync(file.handle);
    if (CloseHandle(file.handle) == 0 && error == 0)
        error = GetLastError();
    if (!file.cutShort && error == 0)
        error = Name(file);
    if (file.cutShort || error != 0)
        DeleteFileW(file.hiddenPath.c_str());
    return HostErrorCode(error);
}

HostFileLook LookAtHostFile(std::string_view dosName, HostAccess access)
{
    std::string resolved;
    if (const std::int16_t code = ResolveDosName(dosName, resolved); code != 0)
        return HostFileLook{code, false};
    WidePath wide{};
    if (!WidenInto(resolved, wide))
        return HostFileLook{IoPathNotFound, false};
    const DWORD attributes = GetFileAttributesW(wide.data());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return HostFileLook{Failure(GetLastError()).code, false};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return HostFileLook{IoAccessDenied, false};
    const bool regular = (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    if (Writes(access) && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return HostFileLook{IoAccessDenied, regular};
    return HostFileLook{0, regular};
}

namespace {

// One file of a set closed together, as on POSIX.
struct Member {
    OpenFile file;
    std::wstring keptAside;  // a second name for the file its name had
    std::string oldBytes;    // in place: what the file held
    bool named = false;
};

DWORD ReadWhole(HANDLE handle, std::string& bytes)
{
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) == 0)
        return GetLastError();
    bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    DWORD read = 0;
    if (!bytes.empty() && ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) == 0)
        return GetLastError();
    bytes.resize(read);
    return 0;
}

DWORD Prepare(Member& member)
{
    OpenFile& file = member.file;
    if (file.cutShort)
        return ERROR_WRITE_FAULT;  // its write failed, and said so
    if (file.inPlace)
        return ReadWhole(file.handle, member.oldBytes);
    if (!file.staged)
        return 0;
    if (const DWORD error = Sync(file.handle); error != 0)
        return error;
    if (CloseHandle(file.handle) == 0)
        return GetLastError();
    file.handle = nullptr;
    if (GetFileAttributesW(file.path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return 0;  // the name has no file yet
    const PathParts parts = Split(file.path);
    for (int attempt = 0; attempt < HiddenNameAttempts; ++attempt) {
        member.keptAside = HiddenPath(parts);
        if (CreateHardLinkW(member.keptAside.c_str(), file.path.c_str(), nullptr) != 0)
            return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            member.keptAside.clear();
            return error;
        }
    }
    member.keptAside.clear();
    return ERROR_FILE_EXISTS;
}

DWORD GiveName(Member& member)
{
    if (member.file.inPlace)
        return RewriteInPlace(member.file.handle, member.file.held);
    if (!member.file.staged)
        return 0;
    const DWORD error = Name(member.file);
    if (error == 0)
        member.file.hiddenPath.clear();
    return error;
}

void TakeNameBack(Member& member)
{
    if (member.file.inPlace) {
        RewriteInPlace(member.file.handle, member.oldBytes);
    } else if (!member.keptAside.empty()) {
        if (MoveFileExW(member.keptAside.c_str(), member.file.path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
            member.keptAside.clear();
    } else {
        DeleteFileW(member.file.path.c_str());
    }
}

}  // namespace

int CloseHostFilesTogether(std::span<const int> descriptors)
{
    std::vector<Member> members;
    for (const int descriptor : descriptors) {
        if (Find(descriptor) == nullptr)
            return HostErrorCode(ERROR_INVALID_HANDLE);
    }
    for (const int descriptor : descriptors) {
        Member member;
        member.file = Take(descriptor);
        members.push_back(std::move(member));
    }
    DWORD error = NameAllOrNone(std::span(members), [](const Member&) { return true; }, Prepare, GiveName,
                                TakeNameBack);
    const bool together = error == 0;
    for (Member& member : members) {
        if (member.file.handle != nullptr && CloseHandle(member.file.handle) == 0 && error == 0)
            error = GetLastError();
        if (member.file.staged && !member.file.hiddenPath.empty())
            DeleteFileW(member.file.hiddenPath.c_str());
        // One that could not be put back stays under its hidden name rather than be lost.
        if (!member.keptAside.empty() && (together || !member.named))
            DeleteFileW(member.keptAside.c_str());
    }
    return HostErrorCode(error);
}

void DropHostFile(int descriptor)
{
    if (Find(descriptor) == nullptr)
        return;
    const OpenFile file = Take(descriptor);
    CloseHandle(file.handle);
    if (file.staged)
        DeleteFileW(file.hiddenPath.c_str());
}

namespace windows {

std::size_t OpenFileCount()
{
    std::size_t count = 0;
    for (const OpenFile& file : OpenFiles())
        count += file.handle != nullptr ? 1 : 0;
    return count;
}

}  // namespace windows
}  // namespace platform

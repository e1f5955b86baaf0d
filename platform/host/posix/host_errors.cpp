#include "platform/host/host_errors.h"
#include "platform/runtime/io_codes.h"

#include <array>
#include <cerrno>

namespace platform {
namespace {

struct HostErrorRow {
    int hostError;
    std::int16_t onOpen;
    std::int16_t onRead;
    std::int16_t onWrite;  // also closing, which may store buffered bytes
};

// Running out of room is a short transfer, as DOS reports a full disk; on
// opening it is a full directory, which DOS refuses as access denied. A
// failure of the medium or the device is a critical error (150 + number).
constexpr std::array HostErrorTable = {
    //           host error     open                 read                 write
    HostErrorRow{ENOENT,        IoFileNotFound,      IoFileNotFound,      IoFileNotFound},
    HostErrorRow{ENOTDIR,       IoPathNotFound,      IoPathNotFound,      IoPathNotFound},
    HostErrorRow{ENAMETOOLONG,  IoPathNotFound,      IoPathNotFound,      IoPathNotFound},
    HostErrorRow{ELOOP,         IoPathNotFound,      IoPathNotFound,      IoPathNotFound},
    HostErrorRow{EINVAL,        IoPathNotFound,      IoDiskRead,          IoDiskWrite},
    HostErrorRow{EMFILE,        IoTooManyOpenFiles,  IoTooManyOpenFiles,  IoTooManyOpenFiles},
    HostErrorRow{ENFILE,        IoTooManyOpenFiles,  IoTooManyOpenFiles,  IoTooManyOpenFiles},
    HostErrorRow{EACCES,        IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{EPERM,         IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{EISDIR,        IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{EEXIST,        IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{ETXTBSY,       IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{EBUSY,         IoAccessDenied,      IoAccessDenied,      IoAccessDenied},
    HostErrorRow{EBADF,         IoInvalidHandle,     IoInvalidHandle,     IoInvalidHandle},
    HostErrorRow{ENOSPC,        IoAccessDenied,      IoDiskRead,          IoDiskWrite},
    HostErrorRow{EDQUOT,        IoAccessDenied,      IoDiskRead,          IoDiskWrite},
    HostErrorRow{EFBIG,         IoAccessDenied,      IoDiskRead,          IoDiskWrite},
    HostErrorRow{EROFS,         IoWriteProtected,    IoWriteProtected,    IoWriteProtected},
    HostErrorRow{ENXIO,         IoDriveNotReady,     IoDriveNotReady,     IoDriveNotReady},
    HostErrorRow{ENODEV,        IoDriveNotReady,     IoDriveNotReady,     IoDriveNotReady},
    HostErrorRow{ENOMEDIUM,     IoDriveNotReady,     IoDriveNotReady,     IoDriveNotReady},
    HostErrorRow{EIO,           IoGeneralFailure,    IoDeviceReadFault,   IoDeviceWriteFault},
};

// Any other host error: a general failure of the drive while opening, a
// short transfer while moving bytes.
constexpr HostErrorRow OtherHostError{0, IoGeneralFailure, IoDiskRead, IoDiskWrite};

const HostErrorRow& RowFor(int hostError)
{
    for (const HostErrorRow& row : HostErrorTable) {
        if (row.hostError == hostError)
            return row;
    }
    return OtherHostError;
}

}  // namespace

std::int16_t DosCodeForHostError(int hostError, HostStep step)
{
    const HostErrorRow& row = RowFor(hostError);
    switch (step) {
    case HostStep::Open:
        return row.onOpen;
    case HostStep::Read:
        return row.onRead;
    case HostStep::Write:
        return row.onWrite;
    }
    return row.onOpen;
}

}  // namespace platform

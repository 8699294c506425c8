#pragma once

// What the system answered to a failed file operation, as a value: the kind of failure, the same
// on every platform, and the system's own code (errno on POSIX, GetLastError on Windows). Each
// platform's file calls map their codes to kinds in one place (file_io_posix.cpp,
// file_io_win32.cpp); report/ words the kinds in the user's language.

#include <cstdint>
#include <ostream>

namespace engine {

enum class SystemErrorKind : std::uint8_t
{
    None,
    NoSuchFileOrFolder, // ENOENT
    NoSuchFile,         // ERROR_FILE_NOT_FOUND
    NoSuchFolder,       // ERROR_PATH_NOT_FOUND
    NoSuchDrive,        // ERROR_INVALID_DRIVE
    PermissionDenied,
    NotPermitted,      // EPERM
    IsFolder,          // EISDIR
    PathPartNotFolder, // ENOTDIR
    NotAFolder,        // ERROR_DIRECTORY
    NoSpace,
    QuotaExceeded,
    NameTaken, // the name exists already
    InputOutput,
    ReadOnlyFileSystem,
    WriteProtected,
    NameTooLong,
    InvalidName,
    TooManyOpenFiles,
    Busy,        // EBUSY
    InUse,       // ERROR_SHARING_VIOLATION
    RangeLocked, // ERROR_LOCK_VIOLATION
    NotSameFileSystem,
    NotSameDrive,
    TooManyLinks,
    FileTooLarge,
    NoLocks,
    DeviceNotReady,
    NetworkPathNotFound,
    NetworkNameGone,
    NotOrdinaryFile, // the program's own: a lock is only taken on an ordinary file
    ForwardOnly,     // the program's own: the reader can only go forward
    Other,           // any other code: `Code` says which
};

struct SystemError
{
    SystemErrorKind Kind = SystemErrorKind::None;
    std::int64_t Code = 0; // the system's own code; 0 for the program's own kinds

    // Whether a failure is told (a kind other than None).
    explicit operator bool() const { return Kind != SystemErrorKind::None; }
    bool operator==(const SystemError&) const = default;
};

// For tests and logs: the value as it stands ("SystemError{13, 5}", kind then code), no words.
inline std::ostream& operator<<(std::ostream& out, const SystemError& error)
{
    return out << "SystemError{" << static_cast<int>(error.Kind) << ", " << error.Code << "}";
}

} // namespace engine

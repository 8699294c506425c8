#include "engine/io/file_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <algorithm>
#include <limits>
#include <windows.h>

namespace engine::fileio {

namespace {

// The kind of a system error code; every code the program tells apart is here, the others are
// Other. (FormatMessage would answer in the language of the user's Windows; report/ words the
// kinds in the program's own.)
SystemError Describe(DWORD code)
{
    const auto kind = [code] {
        switch (code) {
        case ERROR_FILE_NOT_FOUND:
            return SystemErrorKind::NoSuchFile;
        case ERROR_PATH_NOT_FOUND:
            return SystemErrorKind::NoSuchFolder;
        case ERROR_INVALID_DRIVE:
            return SystemErrorKind::NoSuchDrive;
        case ERROR_ACCESS_DENIED:
            return SystemErrorKind::PermissionDenied;
        case ERROR_SHARING_VIOLATION:
            return SystemErrorKind::InUse;
        case ERROR_LOCK_VIOLATION:
            return SystemErrorKind::RangeLocked;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return SystemErrorKind::NameTaken;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return SystemErrorKind::NoSpace;
        case ERROR_INVALID_NAME:
            return SystemErrorKind::InvalidName;
        case ERROR_FILENAME_EXCED_RANGE:
            return SystemErrorKind::NameTooLong;
        case ERROR_NOT_READY:
            return SystemErrorKind::DeviceNotReady;
        case ERROR_WRITE_PROTECT:
            return SystemErrorKind::WriteProtected;
        case ERROR_NOT_SAME_DEVICE:
            return SystemErrorKind::NotSameDrive;
        case ERROR_TOO_MANY_OPEN_FILES:
            return SystemErrorKind::TooManyOpenFiles;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
            return SystemErrorKind::InputOutput;
        case ERROR_BAD_NETPATH:
            return SystemErrorKind::NetworkPathNotFound;
        case ERROR_NETNAME_DELETED:
            return SystemErrorKind::NetworkNameGone;
        case ERROR_DIRECTORY:
            return SystemErrorKind::NotAFolder;
        default:
            return SystemErrorKind::Other;
        }
    }();
    return {kind, static_cast<std::int64_t>(code)};
}

bool Fail(SystemError& error)
{
    error = Describe(::GetLastError());
    return false;
}

HANDLE HandleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t StoredHandle(HANDLE handle)
{
    // INVALID_HANDLE_VALUE is the handle -1, the value that marks a closed file here.
    return reinterpret_cast<std::intptr_t>(handle);
}

// ReadFile and WriteFile take 32-bit sizes.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

} // namespace

PathKind ExaminePath(const std::string& path, SystemError& error)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
            code == ERROR_INVALID_DRIVE)
            return PathKind::Missing;
        error = Describe(code);
        return PathKind::Unexaminable;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return PathKind::NotOrdinary;
    // The scan passes over hidden and system files as if they were not there.
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        return PathKind::Missing;
    return PathKind::OrdinaryFile;
}

PathFacts ExaminePathFacts(const std::string& path, bool followLinks, SystemError& error)
{
    PathFacts facts;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
            code == ERROR_INVALID_DRIVE) {
            facts.Kind = PathKind::Missing;
        } else {
            error = Describe(code);
            facts.Kind = PathKind::Unexaminable;
        }
        return facts;
    }
    facts.IsLink = !followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.Kind = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) || facts.IsLink
                     ? PathKind::NotOrdinary
                     : PathKind::OrdinaryFile;
    // As for ExaminePath: a file marked hidden or system is passed over as if it were not there.
    if (facts.Kind == PathKind::OrdinaryFile &&
        (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        facts.Kind = PathKind::Missing;
    // The identity: the volume's serial number and the file's index on it.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(handle, &info)) {
            facts.Device = info.dwVolumeSerialNumber;
            facts.Inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
            facts.Size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
            // 100-nanosecond steps since 1601; only compared, never shown.
            const std::uint64_t written =
                (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                info.ftLastWriteTime.dwLowDateTime;
            facts.ModifiedTime = static_cast<std::int64_t>(written) * 100;
        }
        // The change time, which no writer can set back (NTFS keeps it; 0 elsewhere).
        FILE_BASIC_INFO basic{};
        if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
            facts.ChangeTime = static_cast<std::int64_t>(basic.ChangeTime.QuadPart) * 100;
        ::CloseHandle(handle);
    }
    return facts;
}

std::string ResolveLinks(const std::string& path, SystemError& error)
{
    // The final path of the file the link names, as the system opens it.
    const HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(error);
        return {};
    }
    std::string text(MAX_PATH, '\0');
    for (;;) {
        const DWORD size =
            ::GetFinalPathNameByHandleA(handle, text.data(), static_cast<DWORD>(text.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0) {
            Fail(error);
            ::CloseHandle(handle);
            return {};
        }
        if (size < text.size()) {
            text.resize(size);
            break;
        }
        text.resize(size + 1);
    }
    ::CloseHandle(handle);
    // "\\?\C:\x" names C:\x, and "\\?\UNC\server\share" the network path.
    if (text.starts_with("\\\\?\\UNC\\"))
        return "\\" + text.substr(7);
    if (text.starts_with("\\\\?\\"))
        return text.substr(4);
    return text;
}

bool AnyFileExists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

InputFile::~InputFile()
{
    Close();
}

bool InputFile::Open(const std::string& path, SystemError& error)
{
    Close();
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail(error);
    m_handle = StoredHandle(file);
    return true;
}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t size, SystemError& error)
{
    DWORD got = 0;
    if (!::ReadFile(HandleOf(m_handle), buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)),
                    &got, nullptr)) {
        // The writing end of a pipe has closed: that is the end of the input.
        if (::GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        Fail(error);
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool InputFile::Seek(std::uint64_t offset, SystemError& error)
{
    LARGE_INTEGER place{};
    place.QuadPart = static_cast<LONGLONG>(offset);
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        !::SetFilePointerEx(HandleOf(m_handle), place, nullptr, FILE_BEGIN))
        return Fail(error);
    return true;
}

std::uint64_t InputFile::Size() const
{
    LARGE_INTEGER size{};
    if (m_handle == -1 || !::GetFileSizeEx(HandleOf(m_handle), &size))
        return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

void InputFile::Close()
{
    if (m_handle != -1)
        ::CloseHandle(HandleOf(m_handle));
    m_handle = -1;
}

OutputFile::~OutputFile()
{
    SystemError ignored;
    Close(ignored);
}

bool OutputFile::Create(const std::string& path, SystemError& error)
{
    SystemError ignored;
    Close(ignored);
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail(error);
    m_handle = StoredHandle(file);
    return true;
}

bool OutputFile::CreateNew(const std::string& path, const PathFacts*, SystemError& error,
                           bool* nameTaken)
{
    SystemError ignored;
    Close(ignored);
    if (nameTaken)
        *nameTaken = false;
    // CREATE_NEW fails on any existing name, a link included: nothing is written through one.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (nameTaken)
            *nameTaken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        error = Describe(code);
        return false;
    }
    m_handle = StoredHandle(file);
    return true;
}

void OutputFile::StartWriteback()
{
    // Windows starts writing on its own; FlushFileBuffers in Sync waits for the rest.
}

bool OutputFile::Sync(SystemError& error)
{
    if (m_handle == -1)
        return true;
    if (!::FlushFileBuffers(HandleOf(m_handle)))
        return Fail(error);
    return true;
}

bool OutputFile::Write(const char* data, std::size_t size, SystemError& error)
{
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(HandleOf(m_handle), data, static_cast<DWORD>(std::min(size, kMaxTransfer)),
                         &written, nullptr))
            return Fail(error);
        data += written;
        size -= written;
    }
    return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size,
                         SystemError& error)
{
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!::WriteFile(HandleOf(m_handle), data, static_cast<DWORD>(std::min(size, kMaxTransfer)),
                         &written, &at))
            return Fail(error);
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool OutputFile::Close(SystemError& error)
{
    if (m_handle == -1)
        return true;
    const HANDLE file = HandleOf(m_handle);
    m_handle = -1;
    if (!::CloseHandle(file))
        return Fail(error);
    return true;
}

namespace {

// The locked byte lies far beyond the end of any file, so that the lock never stands in the way
// of a read or write of the file's bytes (Windows enforces byte-range locks on them).
constexpr DWORD kLockOffsetHigh = 0x40000000;

} // namespace

FileLock::~FileLock()
{
    Unlock();
}

LockOutcome FileLock::Lock(const std::string& path, bool exclusive, SystemError& error)
{
    Unlock();
    // Only an ordinary file is opened.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Fail(error);
        return LockOutcome::Failed;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        error = {SystemErrorKind::NotOrdinaryFile, 0};
        return LockOutcome::Failed;
    }
    // Shared for deleting too: the locked file may still be renamed, by this process or others.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(error);
        return LockOutcome::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        Fail(error);
        ::CloseHandle(file);
        return LockOutcome::Failed;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!::LockFileEx(file, flags, 0, 1, 0, &at)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(file);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            return LockOutcome::Busy;
        error = Describe(code);
        return LockOutcome::Failed;
    }
    m_handle = StoredHandle(file);
    m_device = info.dwVolumeSerialNumber;
    m_inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return LockOutcome::Locked;
}

void FileLock::Unlock()
{
    // Closing the handle lets go of the lock.
    if (m_handle != -1)
        ::CloseHandle(HandleOf(m_handle));
    m_handle = -1;
    m_device = 0;
    m_inode = 0;
}

bool RemoveFile(const std::string& path, SystemError& error)
{
    if (!::DeleteFileA(path.c_str()))
        return Fail(error);
    return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to, SystemError& error)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists; without
    // MOVEFILE_COPY_ALLOWED it never turns into a copy to another drive.
    if (!::MoveFileExA(from.c_str(), to.c_str(), 0))
        return Fail(error);
    return true;
}

bool RenameReplacing(const std::string& from, const std::string& to, SystemError& error)
{
    if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return Fail(error);
    return true;
}

} // namespace engine::fileio

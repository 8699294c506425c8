/*
 * The POSIX side of the file operations: every failure is turned into a SystemError by Fail, which
 * reads errno at the moment it is called, so it must come straight after the failing call.
 * InputFile, OutputFile and FileLock each keep a file descriptor in m_handle, with -1 meaning
 * closed; every open method first closes what the object already held. Examination uses stat or
 * lstat. The no-replace rename uses renameat2 where it exists, or a hard link followed by an
 * unlink.
 */
#include "engine/io/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::fileio {

namespace {

// The kind of an errno value; every code the program tells apart is here, the others are Other.
SystemError Describe(int code)
{
    // The lambda is called at once to pick the kind; the raw errno goes along as the code, so an
    // Other kind still carries the platform's number.
    const auto kind = [code] {
        switch (code) {
        case ENOENT:
            return SystemErrorKind::NoSuchFileOrFolder;
        case EACCES:
            return SystemErrorKind::PermissionDenied;
        case EPERM:
            return SystemErrorKind::NotPermitted;
        case EISDIR:
            return SystemErrorKind::IsFolder;
        case ENOTDIR:
            return SystemErrorKind::PathPartNotFolder;
        case ENOSPC:
            return SystemErrorKind::NoSpace;
        case EDQUOT:
            return SystemErrorKind::QuotaExceeded;
        case EEXIST:
            return SystemErrorKind::NameTaken;
        case EIO:
            return SystemErrorKind::InputOutput;
        case EROFS:
            return SystemErrorKind::ReadOnlyFileSystem;
        case ENAMETOOLONG:
            return SystemErrorKind::NameTooLong;
        case EMFILE:
        case ENFILE:
            return SystemErrorKind::TooManyOpenFiles;
        case EBUSY:
            return SystemErrorKind::Busy;
        case EXDEV:
            return SystemErrorKind::NotSameFileSystem;
        case ELOOP:
            return SystemErrorKind::TooManyLinks;
        case EFBIG:
            return SystemErrorKind::FileTooLarge;
        case ENOLCK:
            return SystemErrorKind::NoLocks;
        default:
            return SystemErrorKind::Other;
        }
    }();
    return {kind, code};
}

// Returns false so that callers can write `return Fail(error)`.
bool Fail(SystemError& error)
{
    error = Describe(errno);
    return false;
}

// Writes all `size` bytes at `data` through `write(data, size, done)` (`done`: the bytes written
// before), again after a short write or an interruption. False, with errno set, on a failure.
template <class WriteCall>
bool WriteWhole(const char* data, std::size_t size, const WriteCall& write)
{
    // `done` counts the bytes already written, for positioned writes: with size 10 and a first
    // call that writes 4, data moves on by 4, size becomes 6 and done becomes 4, so the next call
    // writes at its offset plus 4.
    std::uint64_t done = 0;
    while (size > 0) {
        const ssize_t n = write(data, size, done);
        if (n < 0) {
            // An interrupted call wrote nothing, so it is made again with the same arguments.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

PathKind ExaminePath(const std::string& path, SystemError& error)
{
    struct stat info
    {
    };
    // stat follows links, so a link to an ordinary file is OrdinaryFile and a link whose target is
    // gone gives ENOENT, that is Missing. ENOTDIR means a part of the path is not a folder, so
    // nothing of that name can exist.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return PathKind::Missing;
        error = Describe(errno);
        return PathKind::Unexaminable;
    }
    return S_ISREG(info.st_mode) ? PathKind::OrdinaryFile : PathKind::NotOrdinary;
}

PathFacts ExaminePathFacts(const std::string& path, bool followLinks, SystemError& error)
{
    PathFacts facts;
    struct stat info
    {
    };
    // lstat describes the link itself instead of what it names.
    const int status = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (status != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            facts.Kind = PathKind::Missing;
        } else {
            error = Describe(errno);
            facts.Kind = PathKind::Unexaminable;
        }
        return facts;
    }
    // Only lstat can report a link, since stat has already resolved it.
    facts.IsLink = S_ISLNK(info.st_mode);
    facts.Kind = S_ISREG(info.st_mode) ? PathKind::OrdinaryFile : PathKind::NotOrdinary;
    facts.Device = static_cast<std::uint64_t>(info.st_dev);
    facts.Inode = static_cast<std::uint64_t>(info.st_ino);
    // 07777 keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // bits.
    facts.Permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
    facts.Owner = static_cast<std::uint32_t>(info.st_uid);
    facts.Group = static_cast<std::uint32_t>(info.st_gid);
    facts.Size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds in one count: tv_sec 2 with tv_nsec 5 gives 2000000005.
    facts.ModifiedTime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                         static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    facts.ChangeTime = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 +
                       static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return facts;
}

std::string ResolveLinks(const std::string& path, SystemError& error)
{
    // With a null buffer realpath allocates the result, which is copied and then given back with
    // free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        error = Describe(errno);
        return {};
    }
    std::string text(resolved);
    std::free(resolved);
    return text;
}

bool AnyFileExists(const std::string& path)
{
    struct stat info
    {
    };
    // lstat, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

InputFile::~InputFile()
{
    Close();
}

bool InputFile::Open(const std::string& path, SystemError& error)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error);
    // From here the descriptor belongs to the object; the read-ahead hint below is advice only,
    // and its result is not checked.
    m_handle = fd;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t size, SystemError& error)
{
    for (;;) {
        // A short read is returned as it is; only an interruption is retried.
        const ssize_t n = ::read(static_cast<int>(m_handle), buffer, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = Describe(errno);
            return -1;
        }
    }
}

bool InputFile::Seek(std::uint64_t offset, SystemError& error)
{
    // An offset off_t cannot hold is refused as EINVAL, since the cast would otherwise make it
    // negative.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        error = Describe(EINVAL);
        return false;
    }
    if (::lseek(static_cast<int>(m_handle), static_cast<off_t>(offset), SEEK_SET) < 0)
        return Fail(error);
    return true;
}

std::uint64_t InputFile::Size() const
{
    struct stat info
    {
    };
    // 0 both when closed and when fstat fails, the same as an empty file.
    if (m_handle < 0 || ::fstat(static_cast<int>(m_handle), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

void InputFile::Close()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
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
    // 0666 is narrowed by the umask; O_TRUNC empties an existing file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(error);
    m_handle = fd;
    return true;
}

bool OutputFile::CreateNew(const std::string& path, const PathFacts* like, SystemError& error,
                           bool* nameTaken)
{
    SystemError ignored;
    Close(ignored);
    if (nameTaken)
        *nameTaken = false;
    // Only the permission bits of `like` are used; without it the new file gets the usual 0666
    // under the umask.
    const mode_t mode = like ? static_cast<mode_t>(like->Permissions & 07777) : 0666;
    // O_EXCL fails on any existing name, a link whose target is gone included, and O_NOFOLLOW
    // keeps a link from being followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        // Set before Fail, while errno still holds open's answer; the assignment does not change
        // errno.
        if (nameTaken)
            *nameTaken = errno == EEXIST;
        return Fail(error);
    }
    // The descriptor is stored before fchmod and fchown, so when one of them fails Close or the
    // destructor still closes the new file.
    m_handle = fd;
    if (like) {
        // The umask narrowed the bits given to open; the converted file keeps the old ones
        // exactly. Another owner is kept only where the system lets us (as root, say).
        if (::fchmod(fd, mode) != 0)
            return Fail(error);
        if (::fchown(fd, static_cast<uid_t>(like->Owner), static_cast<gid_t>(like->Group)) != 0) {
            if (errno != EPERM)
                return Fail(error);
            // Not allowed to give the file away: the group at least, where we belong to it.
            // Where we don't, the file keeps our group, as a new file of ours would.
            if (::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(like->Group)) != 0)
                errno = 0;
        }
    }
    return true;
}

bool OutputFile::Sync(SystemError& error)
{
    if (m_handle < 0)
        return true;
    // EINVAL means the descriptor cannot be synced at all, which is not counted as a failure.
    if (::fsync(static_cast<int>(m_handle)) != 0 && errno != EINVAL)
        return Fail(error);
    return true;
}

void OutputFile::StartWriteback()
{
#if defined(__linux__)
    if (m_handle >= 0) {
        // errno is kept around the hint, so that it reads the same after the call as before.
        const int saved = errno;
        ::sync_file_range(static_cast<int>(m_handle), 0, 0, SYNC_FILE_RANGE_WRITE);
        errno = saved;
    }
#endif
}

bool OutputFile::Write(const char* data, std::size_t size, SystemError& error)
{
    const int fd = static_cast<int>(m_handle);
    // Fail runs only when WriteWhole returns false, and errno still holds the failing write's
    // answer. write moves on the file's position itself, so the lambda ignores `done`.
    return WriteWhole(data, size,
                      [fd](const char* at, std::size_t left, std::uint64_t) {
                          return ::write(fd, at, left);
                      }) ||
           Fail(error);
}

bool OutputFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size,
                         SystemError& error)
{
    const int fd = static_cast<int>(m_handle);
    return WriteWhole(data, size,
                      [fd, offset](const char* at, std::size_t left, std::uint64_t done) {
                          // pwrite leaves the file's position alone, which is why WriteAt is not
                          // to be mixed with Write.
                          return ::pwrite(fd, at, left, static_cast<off_t>(offset + done));
                      }) ||
           Fail(error);
}

bool OutputFile::Close(SystemError& error)
{
    if (m_handle < 0)
        return true;
    const int fd = static_cast<int>(m_handle);
    // The handle is cleared before close, so a failed close is never tried again on a descriptor
    // that may already be gone. EINTR counts as closed.
    m_handle = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return Fail(error);
    return true;
}

FileLock::~FileLock()
{
    Unlock();
}

LockOutcome FileLock::Lock(const std::string& path, bool exclusive, SystemError& error)
{
    Unlock();
    // Only an ordinary file is opened: opening a device can do something (rewind a tape, say).
    struct stat named
    {
    };
    // stat follows links, so a link to an ordinary file is accepted.
    if (::stat(path.c_str(), &named) != 0) {
        Fail(error);
        return LockOutcome::Failed;
    }
    if (!S_ISREG(named.st_mode)) {
        error = {SystemErrorKind::NotOrdinaryFile, 0};
        return LockOutcome::Failed;
    }
    // Not blocking: a pipe put in the file's place meanwhile must not hold the program here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Fail(error);
        return LockOutcome::Failed;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        Fail(error);
        ::close(fd);
        return LockOutcome::Failed;
    }
    // Checked again through the descriptor: between the stat and the open the name may have come
    // to mean another file.
    if (!S_ISREG(info.st_mode)) {
        error = {SystemErrorKind::NotOrdinaryFile, 0};
        ::close(fd);
        return LockOutcome::Failed;
    }
    for (;;) {
        // LOCK_NB makes a conflicting lock fail with EWOULDBLOCK instead of waiting; Busy leaves
        // `error` untouched.
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        const bool busy = errno == EWOULDBLOCK;
        if (!busy)
            Fail(error);
        ::close(fd);
        return busy ? LockOutcome::Busy : LockOutcome::Failed;
    }
    // The identity comes from fstat on the open descriptor, so it is that of the locked file even
    // when the name has changed since.
    m_handle = fd;
    m_device = static_cast<std::uint64_t>(info.st_dev);
    m_inode = static_cast<std::uint64_t>(info.st_ino);
    return LockOutcome::Locked;
}

void FileLock::Unlock()
{
    // Closing the file lets go of the lock.
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    // The identity is reset to 0, 0, so Device and Inode of an unlocked object read as unknown.
    m_handle = -1;
    m_device = 0;
    m_inode = 0;
}

bool RemoveFile(const std::string& path, SystemError& error)
{
    if (::unlink(path.c_str()) != 0)
        return Fail(error);
    return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to, SystemError& error)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the file system or kernel lacks the flag or the call, so the link
    // path below is tried; any other error is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return Fail(error);
#endif
    // File systems without an atomic no-replace rename: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return Fail(error);
    // After the link both names are the same file; when `from` cannot be removed, `to` is removed
    // again so only the old name stays, and errno is put back because that unlink may change it.
    if (::unlink(from.c_str()) != 0) {
        const int code = errno;
        ::unlink(to.c_str());
        errno = code;
        return Fail(error);
    }
    return true;
}

bool RenameReplacing(const std::string& from, const std::string& to, SystemError& error)
{
    // rename replaces `to` in one step when both are on one file system; otherwise it fails with
    // EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Fail(error);
    return true;
}

} // namespace engine::fileio

#pragma once

// The few file operations the analysis needs, over the platform's own calls. Failures come back
// as `false` with the system's answer as a value (SystemError: its kind and the platform's code),
// never a text: a caller says what failed and where, report/ words it. Nothing here throws.

#include "engine/base/system_error.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine::fileio {

enum class PathKind
{
    OrdinaryFile,
    Missing,      // no such file; on Windows also a file marked hidden or system
    NotOrdinary,  // a folder, a device, a pipe
    Unexaminable, // the system could not tell (no access to a folder on the way, say)
};

// What the path names. `error` is filled for Unexaminable.
PathKind ExaminePath(const std::string& path, SystemError& error);

// What the system tells of a path, for the checks that must not be fooled by links.
struct PathFacts
{
    PathKind Kind = PathKind::Missing;
    bool IsLink = false;           // the name itself is a symbolic link (only when not following)
    std::uint64_t Device = 0;      // with `Inode`, the file's identity: two names of one file
    std::uint64_t Inode = 0;       // have the same pair (0, 0 when unknown)
    std::uint32_t Permissions = 0; // the permission bits (POSIX); 0 elsewhere
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    std::uint64_t Size = 0;        // in bytes
    std::int64_t ModifiedTime = 0; // of the last write, in nanoseconds of the system's clock
    // Of the last change to the file or its facts, in nanoseconds; unlike ModifiedTime, no writer
    // can set it back. 0 where the system does not keep it.
    std::int64_t ChangeTime = 0;
};

// Whether a rename may replace a file that this process holds open. Windows refuses it.
#ifdef _WIN32
inline constexpr bool kOpenFilesCanBeReplaced = false;
#else
inline constexpr bool kOpenFilesCanBeReplaced = true;
#endif

// The facts of `path`; with `followLinks` off, of a link itself. `error` is filled for
// Unexaminable. Kinds as ExaminePath gives them (on Windows a hidden or system file is Missing).
PathFacts ExaminePathFacts(const std::string& path, bool followLinks, SystemError& error);

// The path with every symbolic link resolved (the file a link finally names); the path itself
// where the system has no links. Empty on failure, with `error`.
std::string ResolveLinks(const std::string& path, SystemError& error);

// Whether anything of that name exists (a file, a folder, hidden or not).
bool AnyFileExists(const std::string& path);

// A file opened for reading bytes. Closed by the destructor.
class InputFile
{
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool Open(const std::string& path, SystemError& error);
    // Reads up to `size` bytes; 0 at the end; -1 on failure (with `error`).
    std::ptrdiff_t Read(char* buffer, std::size_t size, SystemError& error);
    // Moves the place of the next Read to byte `offset` from the file's start.
    bool Seek(std::uint64_t offset, SystemError& error);
    // The file's size in bytes when known, else 0 (for progress only).
    std::uint64_t Size() const;
    void Close();

  private:
    std::intptr_t m_handle = -1;
};

// A file created (or emptied) for writing bytes. Closed by the destructor, which ignores
// failures: call Close to learn of them.
class OutputFile
{
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool Create(const std::string& path, SystemError& error);
    // Creates a new file and fails when anything of that name exists, a link included (nothing
    // is ever written through a link). With `like`, the new file takes its permission bits and,
    // where the system allows, its owner and group. `nameTaken` is set when it failed because
    // the name exists.
    bool CreateNew(const std::string& path, const PathFacts* like, SystemError& error,
                   bool* nameTaken = nullptr);
    bool Write(const char* data, std::size_t size, SystemError& error);
    // Writes at byte `offset` from the file's start (not to be mixed with Write on one file).
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size, SystemError& error);
    // Asks the system to put the written bytes on the disk.
    bool Sync(SystemError& error);
    // Starts putting the written bytes on the disk, without waiting (where the system can; a
    // hint only: Sync reports failures).
    void StartWriteback();
    bool Close(SystemError& error);
    bool IsOpen() const { return m_handle != -1; }

  private:
    std::intptr_t m_handle = -1;
};

enum class LockOutcome
{
    Locked,
    Busy,   // another holder's lock conflicts with the one asked for
    Failed, // the file could not be opened, or the system could not lock it
};

// An advisory lock on a whole file, held while the object lives: shared (many holders) or
// exclusive (one). It keeps out only those who ask for the lock too; reading, writing and
// renaming the file stay possible, for this process and for others. The lock belongs to the
// file, not to its name: it goes with the file through a rename. (flock on POSIX; on Windows a
// byte range far beyond any file's end, so that the lock never stands in the way of a read.)
class FileLock
{
  public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Opens the ordinary file that `path` names (links followed) and locks it without waiting.
    // `error` is filled for Failed.
    LockOutcome Lock(const std::string& path, bool exclusive, SystemError& error);
    // The locked file's identity, as PathFacts gives it.
    std::uint64_t Device() const { return m_device; }
    std::uint64_t Inode() const { return m_inode; }
    void Unlock();

  private:
    std::intptr_t m_handle = -1;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

bool RemoveFile(const std::string& path, SystemError& error);

// Renames `from` to `to`; fails when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to, SystemError& error);

// Renames `from` to `to` in one step, replacing `to` when it exists.
bool RenameReplacing(const std::string& from, const std::string& to, SystemError& error);

} // namespace engine::fileio

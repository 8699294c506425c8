#pragma once

// The file operations of the scan and the line-end conversion, behind one interface: the
// system's own disk in the programs, a disk that fails any chosen call in the tests. Failures
// come back as `false` (or an empty handle) with the system's answer as a value (SystemError).
// Nothing here throws.

#include "engine/io/file_io.h"
#include "engine/io/temporary_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

using fileio::PathFacts;
using fileio::PathKind;
using LockStatus = fileio::LockOutcome;

// A file opened for reading bytes; closed when the object goes.
class DiskReader
{
  public:
    virtual ~DiskReader() = default;
    // Reads up to `size` bytes; 0 at the end; -1 on failure (with `error`).
    virtual std::ptrdiff_t Read(char* buffer, std::size_t size, SystemError& error) = 0;
    // Moves the place of the next Read to byte `offset` from the file's start. A reader that
    // can only go forward says so.
    virtual bool Seek(std::uint64_t offset, SystemError& error)
    {
        static_cast<void>(offset);
        error = {SystemErrorKind::ForwardOnly, 0};
        return false;
    }
    // The file's size in bytes when known, else 0 (for progress only).
    virtual std::uint64_t Size() const = 0;
};

// A new file opened for writing bytes. Closed when the object goes, failures then ignored:
// call Close to learn of them.
class DiskWriter
{
  public:
    virtual ~DiskWriter() = default;
    virtual bool Write(const char* data, std::size_t size, SystemError& error) = 0;
    // Writes at byte `offset` from the file's start (a file with lines in places of their own,
    // say). A file is written with one or the other of Write and WriteAt.
    virtual bool WriteAt(std::uint64_t offset, const char* data, std::size_t size,
                         SystemError& error) = 0;
    virtual bool Sync(SystemError& error) = 0;
    // Asks the system to start putting what was written on the disk, without waiting: a hint
    // that makes a later Sync shorter. Nothing fails here; Sync reports any failure.
    virtual void StartWriteback() {}
    virtual bool Close(SystemError& error) = 0;
};

// An advisory lock on a file, held while the object lives (see fileio::FileLock).
class DiskLock
{
  public:
    virtual ~DiskLock() = default;
    // The locked file's identity, as `Examine` gives it.
    virtual std::uint64_t Device() const = 0;
    virtual std::uint64_t Inode() const = 0;
};

class Disk
{
  public:
    virtual ~Disk() = default;

    // What the path names; with `followLinks` off, a link itself. `error` for Unexaminable.
    virtual PathFacts Examine(const std::string& path, bool followLinks, SystemError& error) = 0;
    // The path with its links resolved; empty on failure.
    virtual std::string ResolveLinks(const std::string& path, SystemError& error) = 0;
    virtual std::unique_ptr<DiskReader> OpenForReading(const std::string& path,
                                                       SystemError& error) = 0;
    // Creates a file that did not exist (never through a link); `like` gives its permission
    // bits and owner. `nameTaken` is set when the name exists already.
    virtual std::unique_ptr<DiskWriter> CreateNew(const std::string& path, const PathFacts* like,
                                                  SystemError& error, bool* nameTaken) = 0;
    // Renames `from` to `to`; with `replace` off it fails when `to` exists.
    virtual bool Rename(const std::string& from, const std::string& to, bool replace,
                        SystemError& error) = 0;
    virtual bool Remove(const std::string& path, SystemError& error) = 0;
    // Locks the ordinary file `path` names (links followed), shared or exclusive, without
    // waiting. Empty when `status` is Busy (another holder) or Failed (with `error`).
    virtual std::unique_ptr<DiskLock> Lock(const std::string& path, bool exclusive,
                                           LockStatus& status, SystemError& error) = 0;
};

// Whether `file` is still the file `before` describes: the same ordinary file (not a link, not
// another file given its name), of the same size, not written since: neither its modification
// time (which a writer can set back) nor its change time (which it cannot) moved. `error` is
// filled when the file could not be examined (and the answer is then no).
bool FileUnchanged(Disk& disk, const std::string& file, const PathFacts& before,
                   SystemError& error);

// The system's disk. One object serves every thread.
Disk& SystemDisk();

// Creates a new file named `base` followed by "~" and six characters, in the folder of `base`,
// trying other names while a name is taken; with `like`, it takes that file's permission bits
// and owner (see CreateNew). `created` receives its name, known to the clean-up of an
// interrupted run until `created` goes or is reset.
std::unique_ptr<DiskWriter> CreateTemporaryBeside(Disk& disk, const std::string& base,
                                                  TemporaryName& created, SystemError& error,
                                                  const PathFacts* like = nullptr);

} // namespace engine
